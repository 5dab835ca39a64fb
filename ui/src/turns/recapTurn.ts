// The outgoing agent's recap on a change of agent: one supervised turn in
// the conversation it held, asked with the recap prompt. Its approval
// requests are denied and its questions skipped, so it cannot act; a turn
// that runs past the wait is cancelled. Every failure gives an empty recap,
// which makes the handoff fall back to the brief the view builds itself.

import { dispatchApproval, dispatchCancel, dispatchQuestionReply, dispatchTurn } from "../harness/client";
import type { HarnessEvent } from "../harness/types";
import { mergeStreamText } from "../lib/streamText";
import { buildRecapPrompt, RECAP_WAIT_MS, type StartedHandoff } from "./handoff";

export interface RecapRequest {
  sessionId: string;
  /** The folder the outgoing conversation runs in. */
  cwd: string;
  handoff: StartedHandoff;
  /** The user's new message (the recap prompt quotes it; the incoming agent is sent it). */
  message: string;
  /** Settles when the chat was stopped meanwhile: the recap is given up at once. */
  stopped?: Promise<unknown>;
}

export async function askOutgoingRecap(r: RecapRequest): Promise<string> {
  const { handoff: h, sessionId } = r;
  const done: string[] = [];
  let current = "";
  let failed = false;
  const onEvent = (e: HarnessEvent) => {
    switch (e.type) {
      case "message.delta":
        current = mergeStreamText(current, typeof e.text === "string" ? e.text : "");
        break;
      case "message.completed":
        if (current.trim()) done.push(current.trim());
        current = "";
        break;
      case "approval.requested":
        dispatchApproval(h.from, sessionId, String(e.requestId ?? ""), "deny");
        break;
      case "question.asked":
        dispatchQuestionReply(h.from, sessionId, String(e.requestId ?? ""), { kind: "skipped" });
        break;
      case "session.error":
        failed = true;
        break;
    }
  };
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<"timeout">((resolve) => {
    timer = setTimeout(() => resolve("timeout"), RECAP_WAIT_MS);
  });
  const turn = dispatchTurn({
    harness: h.from,
    sessionId,
    cwd: r.cwd,
    ...(h.fromModel ? { model: h.fromModel } : {}),
    ...(h.fromSettings ? { modelSettings: h.fromSettings } : {}),
    ...(h.fromProviderAccountId ? { providerAccountId: h.fromProviderAccountId } : {}),
    ...(h.fromProviderSessionId ? { nativeResume: { providerSessionId: h.fromProviderSessionId } } : {}),
    runtimeMode: "supervised",
    text: buildRecapPrompt(r.message),
    attachments: [],
    humanAuthored: false,
    diagnosticPurpose: "handoff-recap",
    onEvent,
  }).then(
    () => "ended" as const,
    () => "failed" as const,
  );
  const end = await Promise.race([turn, timedOut, ...(r.stopped ? [r.stopped.then(() => "stopped" as const)] : [])]);
  clearTimeout(timer);
  if (end === "timeout") await dispatchCancel(h.from, sessionId).catch(() => undefined);
  if (end !== "ended" || failed) return "";
  if (current.trim()) done.push(current.trim());
  return done.join("\n\n");
}
