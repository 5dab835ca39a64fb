// The completion reports an orvo's chat shows above its composer.
import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import type { Session } from "../workspace";
import { OrvoQueuedReports } from "./OrvoQueuedReports";

afterEach(cleanup);

const report = (id: string, completion: Record<string, unknown>, error?: string) => ({ id, text: "Orvex completion notification: …", attachments: [], orvoSessionCompletion: completion, ...(error ? { error } : {}) });
const two = report("orvo-completion-b1", { sessionId: "s1", title: "2 session results", status: "completed", sessionCount: 2 });
const failed = report("orvo-completion-r2", { sessionId: "s3", title: "Fix the build", status: "failed" }, "The agent could not start");
const typed = { id: "m1", text: "and the docs", attachments: [], blockId: "m1" };
const chat = (over: Partial<Session>) => ({ id: "orvo-chat", cwd: "/home/u", harness: "codex", model: "codex:gpt-5.2", blocks: [], ...over }) as unknown as Session;

const rows = (s: Session) => {
  const view = render(<OrvoQueuedReports session={s} />);
  const out = {
    header: view.container.querySelector(".composer-queue-hold span")?.textContent ?? null,
    labels: [...view.container.querySelectorAll(".composer-queue-text")].map((e) => e.textContent),
    steer: view.container.querySelectorAll("[data-queue-steer], [aria-label='Edit queued message']").length,
  };
  view.unmount();
  return out;
};

it.each([
  ["while the orvo answers, every report waits with its label", { busy: true, queuedMessages: [two, typed] }, { header: "Waiting to send", labels: ["2 sessions finished"], steer: 0 }],
  ["a paused queue shows the failed report and its retry", { queueStatus: "paused", queuedMessages: [failed, two] }, { header: "A message couldn't be sent", labels: ["Session failed: Fix the build", "2 sessions finished"], steer: 0 }],
  ["an idle chat that can send shows only the failed one", { queuedMessages: [failed, two] }, { header: "Waiting to send", labels: ["Session failed: Fix the build"], steer: 0 }],
  ["an idle chat sends its reports without showing them", { queuedMessages: [two] }, { header: null, labels: [], steer: 0 }],
  ["the chat's own messages are left to its transcript", { busy: true, queuedMessages: [typed] }, { header: null, labels: [], steer: 0 }],
])("%s", (_name, over, expected) => {
  expect(rows(chat(over as Partial<Session>))).toEqual(expected);
});
