// The quick composer's hold of a started cloud task, with the window event
// sender given as an input so that its failures can be scripted.
import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import type { CloudSession, LaunchOutcome } from "./cloudTasks";
import { useQuickCloudOutcome } from "./QuickCloudOutcome";

afterEach(cleanup);

const record: CloudSession = {
  provider: "claude",
  id: "abc123",
  url: "https://claude.ai/code/abc123",
  cwd: "/work/app",
  providerAccountId: "default",
  environmentId: null,
  branch: null,
  createdAt: 1767000000000,
};

it("holds the task, and a failed hand-over fails the launch with the id to keep and opens the dialog", async () => {
  new FakeBridge().install().handle("harness_spawn", () => {
    throw new Error("no CLI here");
  });
  const sent: LaunchOutcome[] = [];
  let fail = true;
  const send = async (o: LaunchOutcome) => {
    if (fail) throw new Error("event bridge closed");
    sent.push(o);
  };
  const hook = renderHook(() => useQuickCloudOutcome({ send, dismiss: async () => undefined }));
  let failure: unknown;
  await act(async () => {
    await hook.result.current.take({ kind: "launched", record }).catch((e: unknown) => (failure = e));
  });
  expect(String(failure)).toContain(
    "Cloud task abc123 started, but its details could not reach Orvex. Keep this ID and retry saving the record if needed. event bridge closed",
  );
  render(<>{hook.result.current.view}</>);
  expect(screen.getByText("Cloud task already started. Keep ID abc123.")).toBeTruthy();
  expect(screen.getByRole("button", { name: "Task details" })).toBeTruthy();
  expect(screen.getByRole("heading", { name: "Claude cloud task" })).toBeTruthy();

  fail = false;
  await act(async () => {
    await hook.result.current.take({ kind: "launched", record });
  });
  expect(sent).toEqual([{ kind: "launched", record }]);
});
