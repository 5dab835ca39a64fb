// Operator commands: a message starting with "/operator", "/orvo", "/orvex"
// or "/whiteboard" gives the thread access to this program through its app
// client. The command word leaves the message, the turn carries the
// app-access block (and for "/whiteboard" the drawing block), and the
// thread keeps that access until the user turns it off.

import { call } from "../lib/bridgeCall";
import { errorMessage } from "../harness/errors";
import type { Session } from "../workspace";
import { appCommandLine } from "./appCommand";

export const OPERATOR_REFUSED = "Use /operator from a regular session turn, outside an orchestration run.";
export const WHITEBOARD_EMPTY = "Ask me what I would like drawn on the Whiteboard.";
export const OPERATOR_EMPTY = "Explain what you can do in Orvex with the app CLI.";
export const OPERATOR_DISABLED = "Operator access disabled. Later messages use normal chat access.";

const COMMAND = /^\s*\/(operator|orvo|orvex|whiteboard)(?=\s|$)/i;

export interface OperatorMessage {
  /** "operator", "orvo", "orvex" or "whiteboard". */
  word: string;
  /** The message without its command word, or the text an empty remainder stands for. */
  text: string;
}

/** The operator command a message starts with, and what the agent is asked. */
export function readOperatorMessage(text: string): OperatorMessage | null {
  const m = COMMAND.exec(text);
  if (!m) return null;
  const word = m[1].toLowerCase();
  const rest = text.slice(m[0].length).trim();
  return { word, text: rest || (word === "whiteboard" ? WHITEBOARD_EMPTY : OPERATOR_EMPTY) };
}

/**
 * What the app client lets the agent do, in the block's own tag. Orvos are
 * held to their assigned projects; the user's command opens the thread.
 */
export function appAccessBlock(cmd: string, forOrvo = false): string {
  const opening = forOrvo
    ? "App access is always enabled in this thread, limited to your assigned projects."
    : "The user's Operator command enables app access in this thread, including later turns without the command.";
  const body =
    opening +
    " You can start session tabs or split session panes right or down, list and create project worktrees, choose a new session's checkout, read, continue, stop, archive or delete other in-scope project sessions, save unsent drafts, organize session folders, read or write saved notes and Tasks, and draw diagrams on the Whiteboard (whiteboard.draw) through the local CLI." +
    " Use the supported CLI/API to create, submit and track sessions." +
    " Never insert or edit Orvex internal SQLite database rows: that bypasses live agents, request receipts and the Session Manager run ledger, and stored assistant text is not proof a worker ran." +
    " Session Manager supports prepared Todos with session_manager.list/read/write/delete/start, plus run-scoped remove/clear of done and stopped cards (both shown in the Done column)." +
    " Saving a Todo does not launch an agent; start it explicitly." +
    " Todos preserve project, provider/model/settings/effort, permissions, prompt, files/images, and workspace/base." +
    " Operator can manage Todos across local projects via projectCwd; Orvos and habit runs must stay within their assigned projects." +
    " Task Manager uses the existing tasks.* actions." +
    " Tasks support status, tags, Personal/project association, source links, completion and deletion; tasks.list filters by status/statuses, tags (all or any), projectCwd and query with pagination." +
    " Only stop, archive, or delete eligible project sessions returned by sessions.list; never target this caller session, a Orvo, a habit run, or an orchestrator session." +
    ` Run \`${cmd} --help\` for exact commands and JSON fields, then use it as needed for the user's request.` +
    " When reading another session, start with its latest two or three user/assistant exchanges." +
    " Request older exchanges with nextBefore or a larger excerpt only if needed." +
    " The CLI uses a session credential already in your environment; never print it." +
    " New sessions inherit this session's permission mode unless runtimeMode is set explicitly." +
    " For a new session with a draft, call sessions.start with its prompt and draft:true; do not submit a seed prompt." +
    " Sessions you start appear in the sidebar under this session without opening; set placement right/down or reveal:true only when the user asks to see them." +
    " The returned ID can be used as besideSessionId to split its pane again or moved into a folder immediately." +
    " A normal sessions.start submits its prompt but returns after acceptance, so do not wait for that agent to finish before organizing it.";
  return ["<orvex_app>", body, "</orvex_app>"].join("\n");
}

/** The block of a message asked to be answered on a new Whiteboard sheet. */
export function whiteboardBlock(cmd: string): string {
  return [
    "<orvex_whiteboard>",
    `Show the requested visual by drawing it with \`${cmd} whiteboard.draw\`. Run \`${cmd} --help\` once for the element format. ` +
      "One call makes, opens and draws a new sheet and returns its sheetId; pass that sheetId for later changes. " +
      "Give shapes ids and join them with arrows by id; leave about 60 pixels between shapes and make a normal box about 180 × 70. " +
      "Add at most 60 new elements per call and draw bigger drawings over several calls to the same sheet. " +
      "Reply briefly and do not repeat the element JSON.",
    "</orvex_whiteboard>",
  ].join("\n");
}

type AccessBlock = { role: string; orvex?: unknown; operatorAccess?: unknown; draft?: unknown; text?: unknown };

const OPENS_THREAD = /^\s*\/(orvo|orvex)(?=\s|$)/i;

/** The thread has operator access: its latest operator message came after the last time access was turned off. */
export function operatorAccessOn(blocks: readonly AccessBlock[]): boolean {
  for (let i = blocks.length - 1; i >= 0; i--) {
    const b = blocks[i];
    if (b.role === "system" && b.operatorAccess === false) return false;
    if (b.role === "user" && !b.draft && (b.orvex === true || (typeof b.text === "string" && OPENS_THREAD.test(b.text)))) return true;
  }
  return false;
}

/** Turning access off for later messages: the session id while its revocation runs. */
const revoking = new Set<string>();

export const revokingAppAccess = (sessionId: string): boolean => revoking.has(sessionId);

interface AccessHost {
  session(id: string): Session | undefined;
  updateSession(id: string, next: (s: Session) => Session): void;
}

/**
 * Takes the app client away from an idle thread: the core forgets its
 * grant, then the transcript says so once. A failure is posted to the chat.
 */
export async function disableOperator(host: AccessHost, sessionId: string, hasExternalTurn: (s: Session) => boolean = () => false): Promise<boolean> {
  const s = host.session(sessionId);
  if (!s || s.busy || hasExternalTurn(s) || revoking.has(sessionId) || !operatorAccessOn(s.blocks)) return false;
  revoking.add(sessionId);
  try {
    await call("control_revoke_app_access", { sessionId });
    host.updateSession(sessionId, (x) =>
      operatorAccessOn(x.blocks)
        ? { ...x, blocks: [...x.blocks, { id: `operator-off-${Date.now().toString(36)}`, role: "system", text: OPERATOR_DISABLED, operatorAccess: false }] }
        : x,
    );
    return true;
  } catch (error) {
    host.updateSession(sessionId, (x) => ({ ...x, blocks: [...x.blocks, { id: `operator-off-${Date.now().toString(36)}`, role: "system", text: `Could not disable Operator: ${errorMessage(error)}`, notice: "error" }] }));
    return false;
  } finally {
    revoking.delete(sessionId);
  }
}

/** The blocks an operator command's prompt carries, with the app command line. */
export async function operatorBlocks(op: OperatorMessage, commandLine: () => Promise<string> = appCommandLine): Promise<string[]> {
  const cmd = await commandLine();
  return op.word === "whiteboard" ? [appAccessBlock(cmd), whiteboardBlock(cmd)] : [appAccessBlock(cmd)];
}
