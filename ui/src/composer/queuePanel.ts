// What the message queue panel says: its header line for the queue's state
// and each row's label.

import type { QueuedMessage } from "../transcript/reducer";

export const HELD_DEFAULT = "Queue held because the last turn failed";

export interface QueueHeader {
  text: string;
  action?: { label: "Resume" | "Retry"; title: string };
}

export function queueHeader(
  status: string | undefined,
  holdReason: string | undefined,
  messages: readonly QueuedMessage[],
  variant: "queue" | "messages" = "queue",
  sendingId?: string,
): QueueHeader | null {
  if (status === "steering") return { text: "Stopping the current turn before steering" };
  if (status === "held") return { text: holdReason?.trim() || HELD_DEFAULT, action: { label: "Resume", title: "Resume held message queue" } };
  if (status === "paused") {
    const failed = messages.some((m) => m.error);
    const text = failed ? "A message couldn't be sent" : variant === "messages" ? "Messages paused" : "Queue paused because you interrupted";
    return { text, action: failed ? { label: "Retry", title: "Resume paused message queue" } : { label: "Resume", title: "Resume paused message queue" } };
  }
  if (variant === "messages" && status === "active") return { text: sendingId ? "Sending…" : "Waiting to send" };
  return null;
}

interface Completion {
  sessionCount?: number;
  status?: string;
  title?: string;
}

const titled = (card: unknown, key: string): string => {
  const v = card && typeof card === "object" ? (card as Record<string, unknown>)[key] : undefined;
  return typeof v === "string" ? v.trim() : "";
};

export const isCompletionReport = (m: QueuedMessage) => !!m.orvoSessionCompletion;

export function queuedLabel(m: QueuedMessage): string {
  if (m.orvoSessionCompletion && typeof m.orvoSessionCompletion === "object") {
    const c = m.orvoSessionCompletion as Completion;
    if (typeof c.sessionCount === "number" && c.sessionCount > 1) return `${c.sessionCount} sessions finished`;
    return `Session ${c.status ?? "finished"}: ${c.title ?? ""}`.trim();
  }
  const text = m.text.trim();
  if (text) return text;
  const note = titled(m.noteCard, "title");
  if (note) return note;
  const brief = titled(m.handoffCard, "brief");
  if (brief) return brief;
  const n = m.attachments?.length ?? 0;
  return `${n} attachment${n === 1 ? "" : "s"}`;
}
