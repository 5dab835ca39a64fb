import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen, waitFor } from "@testing-library/react";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { prefs } from "../lib/preferences";
import { chooseNestedRepo, chosenRepoCwd, repositoryOf, useNestedRepos } from "./nestedRepos";
import { workingFolderOf } from "./selection";
import { repoBranchText } from "./views/NestedReposButton";

function Probe({ folder }: { folder: string }) {
  const { repos, repoCwd } = useNestedRepos(folder, true);
  return <div data-testid="probe">{`${repos.map((r) => `${r.name}=${r.path}`).join(",")}|${repoCwd}`}</div>;
}

const repos = (n: number) => Array.from({ length: n }, (_, i) => ({ path: `/group/r${String(i).padStart(2, "0")}`, name: `r${String(i).padStart(2, "0")}` }));

describe("repositories inside a project folder", () => {
  let bridge: FakeBridge;
  beforeEach(() => (bridge = new FakeBridge().install()));
  afterEach(() => {
    delete window.__ORVEX__;
    localStorage.clear();
  });

  it("shows what the command answers and follows the stored choice", async () => {
    bridge.handle("git_nested_repos", (args) => (args.cwd === "/group" ? [{ path: "/group/api", name: "api" }, { path: "/group/Web", name: "Web" }] : []));
    render(<Probe folder="/group" />);
    await waitFor(() => expect(screen.getByTestId("probe").textContent).toBe("api=/group/api,Web=/group/Web|/group/api"));
    act(() => chooseNestedRepo("/group/", "/group/Web"));
    expect(screen.getByTestId("probe").textContent).toBe("api=/group/api,Web=/group/Web|/group/Web");
    expect(prefs.nestedRepoChoice.load()).toEqual({ "/group": "/group/Web" });
  });

  it("asks nothing for a remote folder and reads a failure as no repositories", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    bridge.handle("git_nested_repos", () => {
      throw new Error("no such command");
    });
    render(
      <>
        <Probe folder="remote://box/src" />
        <Probe folder="/broken" />
      </>,
    );
    await waitFor(() => expect(warn).toHaveBeenCalledWith("Couldn't look for repositories inside the project", expect.anything()));
    expect(bridge.calls.filter((c) => c.name === "git_nested_repos").map((c) => c.args.cwd)).toEqual(["/broken"]);
    expect(screen.getAllByTestId("probe").map((p) => p.textContent)).toEqual(["|remote://box/src", "|/broken"]);
    warn.mockRestore();
  });

  it("picks the remembered repository while listed, else the first, else the folder itself", () => {
    expect(chosenRepoCwd("/group", repos(24), "/group/r05")).toBe("/group/r05");
    expect(chosenRepoCwd("/group", repos(24), "/group/gone")).toBe("/group/r00");
    expect(chosenRepoCwd("/group", [], "/group/r05")).toBe("/group");
  });

  it.each([["not json"], ['["a"]'], ['{"/p": 3, "/q": "/q/x"}']])("the stored choice %s reads as texts only", (raw) => {
    localStorage.setItem("orvex.nestedRepoChoice", raw);
    expect(prefs.nestedRepoChoice.load()).toEqual(raw.includes("/q/x") ? { "/q": "/q/x" } : {});
  });

  it("gives the repository git actions of a folder apply to, looking at the folder afresh", async () => {
    let inside = [{ path: "/group/api", name: "api" }, { path: "/group/web", name: "web" }];
    bridge.handle("git_nested_repos", (args) => (args.cwd === "/group" ? inside : []));
    expect(await repositoryOf("/group")).toBe("/group/api");
    chooseNestedRepo("/group", "/group/web");
    expect(await repositoryOf("/group")).toBe("/group/web");
    inside = [{ path: "/group/api", name: "api" }];
    expect(await repositoryOf("/group")).toBe("/group/api");
    expect(await repositoryOf("/repo/sub")).toBe("/repo/sub");
    expect(await repositoryOf("remote://box/group")).toBe("remote://box/group");
    expect(await repositoryOf("~")).toBe("~");
    expect(bridge.calls.filter((c) => c.name === "git_nested_repos").map((c) => c.args.cwd)).toEqual(["/group", "/group", "/group", "/repo/sub"]);
  });

  it.each([
    ["/p", { path: "/p", isMain: true }, "/p"],
    ["/group", { path: "/group/api", isMain: true }, "/group"],
    ["/group", { path: "/group/api-side", isMain: false }, "/group/api-side"],
    ["/repo/sub", { path: "/repo", isMain: true }, "/repo"],
    ["/linked", { path: "/main", isMain: true }, "/main"],
  ])("in project %s the working copy %j is worked in at %s", (cwd, target, folder) => {
    expect(workingFolderOf(cwd, target)).toBe(folder);
  });

  it.each([
    [null, "…"],
    [{ current: null, detached: false }, "No branch"],
    [{ current: "main", detached: false }, "main"],
    [{ current: "abc1234", detached: true }, "detached abc1234"],
  ])("a repository's branch %j reads %s", (branches, text) => {
    expect(repoBranchText(branches)).toBe(text);
  });
});
