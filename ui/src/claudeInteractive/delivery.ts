// Typing one composer message into the native Claude terminal: refusals
// first, the launch prompt when the CLI can take it on its command line, the
// wait for an empty idle prompt, saved attachments, the paste, the watch of
// the mirrored input box, Enter with its retries, and the wait for the turn.
// Whatever cannot be confirmed says whether anything was sent.
import { invoke } from "../bridge/core";
import { claudeCanTypeText, claudeEchoShown } from "../adapters/claude/claudeTerminal";
import { newUuid } from "../harness/adapterKit";
import { errorMessage, HarnessAttentionError, NativeForkError } from "../harness/errors";
import type { Attachment, TurnRequest } from "../harness/types";
import {
  checkGeneration,
  diagnosticsOf,
  emit,
  ensureInteractiveSession,
  faultSession,
  launchGeneration,
  makePendingTurn,
  nudge,
  type LiveInteractiveSession,
  type PendingTurn,
} from "./client";
import { attachedFilesBlock, attachedNote } from "./matching";
import { sleep } from "../lib/sleep";

export const LAUNCH_PICKUP_MS = 45_000;
export const READINESS_MS = 20_000;
const RECLAIM_INPUT_AGE_MS = 1_500;
const REPAINT_OUTPUT_AGE_MS = 750;
const WATCH_STEP_MS = 100;
export const DELIVERY_LIMIT_MS = 20_000;
const QUIET_OUTPUT_MS = 300;
const NOISY_STABLE_MS = 1_500;
const LATE_OUTPUT_MS = 500;
const EMPTY_DRAFT_SILENCE_MS = 1_500;
const ENTER_CONFIRM_MS = 15_000;
const ENTER_RETRY_STEP_MS = 250;
const ENTER_RETRY_SPACING_MS = 3_000;
const ENTER_RETRY_SETTLE_MS = 1_000;
const ENTER_RETRIES = 2;

export const DROPPED = "Claude did not receive this message: its prompt stayed empty, so nothing was sent. Send it again.";
const SLASH_REFUSED = "Use the native terminal for slash commands and control characters. No prompt was sent.";

function attentionOrPlain(record: LiveInteractiveSession, message: string): Error {
  return record.terminalExited ? new Error(message) : new HarnessAttentionError(message);
}

function refuseText(textValue: string): void {
  const trimmed = textValue.trim();
  // eslint-disable-next-line no-control-regex
  if (!trimmed || (trimmed.startsWith("/") && trimmed !== "/compact") || /[\u0000-\u0008\u000b-\u001f\u007f]/.test(textValue)) {
    throw new Error(SLASH_REFUSED);
  }
}

function blockedReason(record: LiveInteractiveSession): string | undefined {
  const terminal = record.terminal;
  const inspection = terminal.inspect();
  if (terminal.owner) return "The native terminal currently has input.";
  if (record.pending || record.external || record.phase !== "ready") return "Claude has not reached an idle conversation state.";
  if (record.stopped || terminal.stopped || inspection.reason !== "ready") {
    switch (inspection.reason) {
      case "no-output":
      case "starting":
        return "Claude started, but no terminal output reached Orvex.";
      case "settling":
      case "parsing":
        return "Claude's terminal output did not settle before the startup timeout.";
      default:
        if (inspection.reason === "native-dialog" || inspection.dialogOnScreen) return "Claude is showing a native menu or setup dialog (a new account first asks whether to trust this folder).";
        return "Orvex could not recognize Claude's empty input prompt.";
    }
  }
  if (inspection.dialogOnScreen) return "Claude is showing a native menu or setup dialog (a new account first asks whether to trust this folder).";
  return undefined;
}

async function waitUntilReady(record: LiveInteractiveSession): Promise<void> {
  const deadline = Date.now() + READINESS_MS;
  while (Date.now() < deadline && !record.stopped && !record.fault && !record.terminal.stopped) {
    if (record.phase === "starting") {
      await sleep(WATCH_STEP_MS);
      continue;
    }
    if (record.phase !== "ready" || record.terminal.owner || record.terminal.ready) return;
    const inspection = record.terminal.inspect();
    if (inspection.reason === "prompt-mismatch" && (inspection.outputAgeMs ?? 0) >= REPAINT_OUTPUT_AGE_MS && inspection.pendingParses === 0) {
      await record.terminal.repaint().catch(() => undefined);
    }
    await sleep(WATCH_STEP_MS);
  }
}

type WatchOutcome = "accepted" | "unknown" | "shown" | "dropped";

interface Watch {
  pasteAt: number;
  noisy: boolean;
}

async function watchDelivery(record: LiveInteractiveSession, pending: PendingTurn, submissionId: string, watch: Watch): Promise<WatchOutcome> {
  let repasted = false;
  let lastDraft: string | null = null;
  let draftSince = Date.now();
  for (;;) {
    if (record.pending !== pending || pending.accepted) return "accepted";
    if (record.stopped || record.terminal.stopped || record.terminal.owner) return "unknown";
    const now = Date.now();
    const inspection = record.terminal.inspect();
    const draft = record.terminal.composer();
    if (draft !== lastDraft) {
      lastDraft = draft;
      draftSince = now;
    }
    const silence = inspection.pendingParses > 0 ? 0 : inspection.outputAgeMs ?? 0;
    const lastOutputAt = record.terminal.lastOutput ?? 0;
    const lateOutput = lastOutputAt >= watch.pasteAt + LATE_OUTPUT_MS;
    const shows = draft !== null && claudeEchoShown(draft, pending.text);
    if (shows && (silence >= QUIET_OUTPUT_MS || (watch.noisy && now - draftSince >= NOISY_STABLE_MS))) return "shown";
    if (draft === "" && lateOutput && silence >= EMPTY_DRAFT_SILENCE_MS) {
      if (repasted) return "dropped";
      repasted = true;
      const mode = await invoke<string | null>("claude_interactive_submit", { sessionId: record.id, submissionId, action: "repaste" });
      watch.noisy = mode === "noisy";
      watch.pasteAt = Date.now();
      continue;
    }
    if (now - watch.pasteAt >= DELIVERY_LIMIT_MS) return "unknown";
    await sleep(WATCH_STEP_MS);
  }
}

async function retryEnter(record: LiveInteractiveSession, pending: PendingTurn, submissionId: string, watch: Watch): Promise<void> {
  let pressedAt = Date.now();
  let presses = 0;
  let lastDraft: string | null = record.terminal.composer();
  let draftSince = Date.now();
  while (presses < ENTER_RETRIES) {
    await sleep(ENTER_RETRY_STEP_MS);
    if (record.pending !== pending || pending.accepted || record.stopped || record.terminal.stopped || record.terminal.owner) return;
    const now = Date.now();
    const draft = record.terminal.composer();
    if (draft !== lastDraft) {
      lastDraft = draft;
      draftSince = now;
    }
    const inspection = record.terminal.inspect();
    const settled = watch.noisy ? now - draftSince >= ENTER_RETRY_SETTLE_MS : inspection.pendingParses === 0 && (inspection.outputAgeMs ?? 0) >= ENTER_RETRY_SETTLE_MS;
    if (now - pressedAt < ENTER_RETRY_SPACING_MS || draft === null || !claudeEchoShown(draft, pending.text) || !settled) continue;
    try {
      await invoke("claude_interactive_submit", { sessionId: record.id, submissionId, action: "enter" });
    } catch {
      return;
    }
    presses++;
    pressedAt = Date.now();
  }
}

/** Sends one composer turn; resolves when the turn has finished. */
export async function sendInteractiveTurn(turn: TurnRequest, generation = launchGeneration(turn.sessionId)): Promise<void> {
  const id = turn.sessionId;
  const message = turn.text.replace(/\r\n?/g, "\n");
  if (turn.fork?.forkPoint) throw new NativeForkError("Interactive Claude only forks full native history. Use copied context for a selected earlier turn. No prompt was sent.");
  if (turn.ephemeral || turn.controlsAgents || turn.appAccess) throw new Error("Interactive mode needs native transcript storage. Use Structured for Operator or orchestration turns. No prompt was sent.");
  refuseText(message);
  const attachments = turn.attachments ?? [];
  const notes = attachments.filter((a) => typeof a.text === "string" && a.text !== "");
  const files = attachments.filter((a) => !(typeof a.text === "string" && a.text !== ""));
  const submissionId = turn.diagnostic?.submissionId ?? newUuid();
  const compact = message.trim() === "/compact";
  const fullText = message.replace(/\t/g, "    ") + notes.map((a) => attachedNote(a.name ?? "note", a.text ?? "")).join("");

  let launchPending: PendingTurn | undefined;
  if (!files.length && !compact && claudeCanTypeText(fullText)) launchPending = makePendingTurn(fullText, false, turn.onAccepted);
  let ensured;
  try {
    ensured = await ensureInteractiveSession(turn, generation, launchPending ? { submissionId, text: fullText, pending: launchPending } : undefined);
  } catch (error) {
    if (turn.fork) throw new NativeForkError(`Native Interactive fork failed before sending: ${errorMessage(error)}`);
    throw error;
  }
  const record = ensured.live;
  if (ensured.launched && launchPending) {
    nudge(record);
    launchPending.timer = setTimeout(() => {
      if (record.pending === launchPending && !launchPending.accepted) {
        faultSession(record, "Claude has not picked up this message yet. Open the model picker → Open native terminal: a dialog may be waiting (a new account first asks whether to trust this folder). Once it is answered Claude sends the message itself, so do not resend it.");
      }
    }, LAUNCH_PICKUP_MS);
    return launchPending.settled;
  }

  checkGeneration(id, generation);
  if (record.fault) {
    if (record.terminalExited) throw new Error(record.fault);
    throw new HarnessAttentionError(`${record.fault} Open the model picker → Open native terminal, check it, then use Return to chat once its prompt is empty (or Stop Claude). No prompt was sent.`);
  }
  await waitUntilReady(record);
  if (record.fault) throw attentionOrPlain(record, record.fault);
  checkGeneration(id, generation);

  const terminal = record.terminal;
  const inspection = terminal.inspect();
  if (terminal.owner && inspection.reason === "ready" && (inspection.inputAgeMs ?? Infinity) >= RECLAIM_INPUT_AGE_MS && (terminal.lastOutput ?? 0) > (terminal.lastInput ?? 0) && !record.pending && !record.external && record.phase === "ready") {
    await terminal.reclaim();
    checkGeneration(id, generation);
  }
  const reason = blockedReason(record);
  if (reason) {
    const diagnostics = diagnosticsOf(record);
    record.lastBlocked = diagnostics;
    emit(record, { type: "diagnostic.lifecycle", operation: "interactive-readiness", identity: record.binding.nativeId, state: JSON.stringify(diagnostics) });
    throw new HarnessAttentionError(`${reason} Open the model picker → Open native terminal. Use Return to chat once its prompt is empty; if it is already empty, Copy diagnostics there. No prompt was sent.`);
  }
  if (compact) {
    if (record.background.size || record.uncertainBackground) throw new HarnessAttentionError("Wait for background work to finish before compacting. No command was sent.");
    if (attachments.length) throw new Error("Compact cannot include attachments. No prompt was sent.");
  }
  let typed = compact ? "/compact" : fullText;
  if (files.length) {
    const saved = await invoke<string[]>("claude_interactive_attachments", { nativeId: record.binding.nativeId, attachments: files.map(interactiveAttachment) });
    checkGeneration(id, generation);
    if (blockedReason(record)) throw new HarnessAttentionError("Claude changed state while saving attachments. No prompt was sent.");
    typed += attachedFilesBlock(files.map((a, i) => ({ name: a.name ?? "attachment", path: saved[i] ?? "" })));
  }

  terminal.writing = true;
  const pending = makePendingTurn(typed, compact, turn.onAccepted);
  record.pending = pending;
  nudge(record);
  try {
    const mode = await invoke<string>("claude_interactive_send", { sessionId: id, submissionId, text: typed });
    const watch: Watch = { pasteAt: Date.now(), noisy: mode === "noisy" };
    const outcome = await watchDelivery(record, pending, submissionId, watch);
    if (outcome === "dropped") {
      await invoke("claude_interactive_submit", { sessionId: id, submissionId, action: "abort" }).catch(() => undefined);
      if (record.pending === pending) record.pending = undefined;
      pending.reject(new HarnessAttentionError(DROPPED));
    } else if (outcome === "unknown") {
      faultSession(record, "Prompt delivery is unconfirmed: Claude's prompt never showed the message, so Enter was not pressed. Review the native terminal before resending.");
    } else if (outcome === "shown") {
      await invoke("claude_interactive_submit", { sessionId: id, submissionId, action: "enter" });
      if (!pending.accepted && record.pending === pending) {
        pending.timer = setTimeout(() => {
          if (record.pending === pending && !pending.accepted) faultSession(record, "Prompt delivery is unconfirmed. Review the native terminal; this message will not be resent automatically.");
        }, ENTER_CONFIRM_MS);
      }
      terminal.writing = false;
      await retryEnter(record, pending, submissionId, watch);
    }
  } catch (error) {
    if (record.pending === pending) faultSession(record, `Prompt delivery is unconfirmed: ${errorMessage(error)}. Review the native terminal before resending.`);
  } finally {
    terminal.writing = false;
  }
  return pending.settled;
}

function interactiveAttachment(a: Attachment): Record<string, unknown> {
  const out: Record<string, unknown> = { name: a.name ?? "attachment", mimeType: a.mimeType ?? "", kind: a.kind === "image" ? "image" : "file" };
  if (a.data) out.data = a.data.includes(",") && a.data.startsWith("data:") ? a.data.slice(a.data.indexOf(",") + 1) : a.data;
  if (a.path) out.path = a.path;
  return out;
}

