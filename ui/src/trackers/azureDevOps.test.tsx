import { beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { clearInboxCaches, recentInboxActions } from "../github";
import { installTrackers } from ".";
import * as ado from "./azureDevOps";
import { AzureDevOpsConnectionSettings } from "./ConnectionSettings";

let bridge: FakeBridge;

const deferred = <T,>() => {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
};
const details = (body: string) => ({ body, author: "", authorAvatarUrl: "", baseRefName: "", headRefName: "", reviewDecision: "" });
const thread = (body: string) => ({ comments: [{ id: "1", body }], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" });
const STATUS = { connected: true, url: "https://dev.azure.com/myorg", organization: "https://dev.azure.com/myorg" };

beforeEach(() => {
  bridge = new FakeBridge().install();
  installTrackers();
  clearInboxCaches();
});
afterEach(cleanup);

describe("the Azure DevOps client", () => {
  it("shares one details command between two loads; Proj/Repo and ' proj/repo ' are one item, a work item another", async () => {
    let calls = 0;
    bridge.handle("azure_devops_work_item_details", () => (calls++, details("d")));
    const [a, b] = [ado.loadAzureDevOpsDetails("Proj/Repo", "pr", 4), ado.loadAzureDevOpsDetails(" proj/repo ", "pr", 4)];
    expect(a).toBe(b);
    await a;
    expect(calls).toBe(1);
    expect(ado.getCachedAzureDevOpsDetails("PROJ/REPO", "pr", 4)?.body).toBe("d");
    expect(ado.getCachedAzureDevOpsDetails("proj/repo", "issue", 4)).toBeNull();
  });

  it("a connect while a load is pending clears the caches, signals the change, and the late reply is not stored", async () => {
    const pending = deferred<unknown>();
    let heard = 0;
    const listen = () => heard++;
    window.addEventListener(ado.AZURE_DEVOPS_CHANGE_EVENT, listen);
    bridge.handle("azure_devops_work_item_details", () => pending.promise);
    bridge.handle("azure_devops_set_config", () => STATUS);
    const load = ado.loadAzureDevOpsDetails("p/r", "issue", 1);
    expect(await ado.connectAzureDevOps(" myorg ", " pat ")).toEqual(STATUS);
    expect(bridge.commands("azure_devops_set_config")[0].args).toEqual({ url: "myorg", token: "pat" });
    pending.resolve(details("late"));
    expect((await load).body).toBe("late");
    expect(ado.getCachedAzureDevOpsDetails("p/r", "issue", 1)).toBeNull();
    await ado.disconnectAzureDevOps(" https://dev.azure.com/myorg ");
    expect(bridge.commands("azure_devops_set_config")[1].args).toEqual({ url: "https://dev.azure.com/myorg", token: "" });
    expect(heard).toBe(2);
    window.removeEventListener(ado.AZURE_DEVOPS_CHANGE_EVENT, listen);
  });

  it("a forced thread load keeps only the second reply; a post drops the thread and records the action", async () => {
    const first = deferred<unknown>();
    let calls = 0;
    bridge.handle("azure_devops_work_item_thread", () => (++calls === 1 ? first.promise : thread("second")));
    const stale = ado.loadAzureDevOpsThread("p/r", "pr", 2);
    await ado.loadAzureDevOpsThread("p/r", "pr", 2, true);
    first.resolve(thread("first"));
    await stale;
    expect(calls).toBe(2);
    expect(ado.getCachedAzureDevOpsThread("p/r", "pr", 2)?.comments[0].body).toBe("second");

    bridge.handle("azure_devops_work_item_comment", () => "https://dev.azure.com/myorg/p/_git/r/pullrequest/2");
    await ado.postAzureDevOpsComment("p/r", "pr", 2, "  looks good  ");
    expect(bridge.commands("azure_devops_work_item_comment")[0].args).toEqual({ repo: "p/r", kind: "pr", number: 2, body: "looks good" });
    expect(ado.getCachedAzureDevOpsThread("p/r", "pr", 2)).toBeNull();
    expect(recentInboxActions().at(-1)).toMatchObject({ provider: "azuredevops", kind: "pr", repo: "p/r", number: 2 });
  });

  it("remembers a folder's repository by its path key, not a failed lookup; clearInboxCaches empties everything", async () => {
    let answer: () => unknown = () => {
      throw new Error("No Azure DevOps remote matches the configured organization");
    };
    bridge.handle("azure_devops_repo", () => answer());
    await expect(ado.findRepo("/w/app")).rejects.toThrow("No Azure DevOps remote");
    answer = () => "P/app";
    expect(await ado.findRepo("/w/app/")).toBe("P/app");
    expect(await ado.findRepo("/w/app")).toBe("P/app");
    expect(bridge.commands("azure_devops_repo").map((c) => c.args)).toEqual([{ cwd: "/w/app" }, { cwd: "/w/app/" }]);
    bridge.handle("azure_devops_mr_diff", () => ({ additions: 1, deletions: 0, files: [], patch: "", truncated: false }));
    await ado.loadAzureDevOpsDiff("P/app", 3);
    clearInboxCaches();
    expect(ado.getCachedAzureDevOpsDiff("p/app", 3)).toBeNull();
    await ado.findRepo("/w/app");
    expect(bridge.commands("azure_devops_repo")).toHaveLength(3);
  });
});

describe("the ADO settings section", () => {
  it("connects with the typed URL and token, then shows the stored URL with Disconnect", async () => {
    bridge.handle("azure_devops_status", () => ({ connected: false, url: "", organization: "" }));
    bridge.handle("azure_devops_set_config", () => STATUS);
    render(<AzureDevOpsConnectionSettings />);
    await act(flush);
    const url = screen.getByLabelText("Azure DevOps organization URL") as HTMLInputElement;
    expect(url.value).toBe("https://dev.azure.com/myorg");
    const token = screen.getByLabelText("Azure DevOps personal access token");
    fireEvent.keyDown(token, { key: "Enter" });
    fireEvent.change(token, { target: { value: "   " } });
    fireEvent.keyDown(token, { key: "Enter" });
    expect(bridge.commands("azure_devops_set_config")).toHaveLength(0);
    fireEvent.change(url, { target: { value: "myorg" } });
    fireEvent.change(token, { target: { value: "pat" } });
    await act(async () => {
      fireEvent.keyDown(token, { key: "Enter" });
      await flush();
    });
    expect(bridge.commands("azure_devops_set_config")[0].args).toEqual({ url: "myorg", token: "pat" });
    expect(screen.getByText("https://dev.azure.com/myorg")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Disconnect" })).toBeTruthy();
  });

  it("keeps the typed values and shows a failure; an unreadable settings file shows its message", async () => {
    bridge.handle("azure_devops_status", () => {
      throw new Error("Azure DevOps settings are invalid");
    });
    bridge.handle("azure_devops_set_config", () => {
      throw new Error("Azure DevOps personal access token is invalid or lacks permission");
    });
    render(<AzureDevOpsConnectionSettings />);
    await act(flush);
    expect(screen.getByText("Azure DevOps settings are invalid")).toBeTruthy();
    const token = screen.getByLabelText("Azure DevOps personal access token") as HTMLInputElement;
    fireEvent.change(token, { target: { value: "bad" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Connect" }));
      await flush();
    });
    expect(screen.getByText("Azure DevOps personal access token is invalid or lacks permission")).toBeTruthy();
    expect(token.value).toBe("bad");
    expect(screen.queryByText("Azure DevOps settings are invalid")).toBeNull();
  });
});
