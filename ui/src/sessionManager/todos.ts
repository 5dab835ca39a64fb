// Todo drafts of the Session Manager: conversations that hold only an unsent
// prompt, prepared to start later. The operations here serve the draft
// dialog and the agents' Session Manager requests; the workspace gives the
// host that reads, saves, erases, opens and submits its conversations.
// Writes, starts and deletes of one Todo run one after another.

import type { Attachment } from "../harness/types";
import { KeyedTaskChains } from "../lib/taskChains";
import { pathKey } from "../lib/paths";
import { draftBlockOf, firstLineTitle } from "../turns";
import type { Session } from "../workspace";
import { isUnsentDraftSession, visibleBoardCards, type BoardClient, type BoardStatus, type SessionBoardCard } from "./board";
import { checkQuickLaunch, isTodoProjectFolder, launchAttachment, type QuickLaunch } from "./launch";

export const TODO_MESSAGES = {
  storage: "Session Manager storage is unavailable",
  notFound: "Session Manager Todo was not found",
  invalidId: "Invalid Session Manager Todo ID (maximum 256 characters)",
  invalidLaunch: "Choose a local project and a valid prompt or attachments",
  todoNotFound: "Todo was not found",
  started: "This session has already started; its conversation cannot be overwritten",
  changedWhileEditing: "This Todo changed while you were editing. Reopen it before saving.",
  otherTodo: "Request ID already belongs to a different Todo",
  noDraft: "This session has no Todo draft to start",
  busy: "Session is busy or unavailable",
  operator: "App calls cannot enable /operator in another session",
  changedBeforeStart: "This Todo changed before it could start; refresh Session Manager",
  notStarted: "The session could not start. Its Todo draft has been retained.",
  onlyUnsent: "Only an unsent Todo can be deleted; remove terminal cards from the board instead",
  runChanged: "The board run changed; refresh Session Manager before removing it",
  onlyTerminal: "Only done or stopped cards can be removed by Operator",
  notDraft: "Only an unsent draft session can be edited as a Todo",
} as const;

/** What the workspace lends the Todo operations. */
export interface TodoHost {
  /** The live conversation, else the stored one, else null. */
  read(id: string): Promise<Session | null>;
  /** Stores the conversation; refuses one that started or is being changed. */
  save(s: Session): Promise<void>;
  /** Deletes the stored conversation and empties the live one. */
  erase(s: Session): Promise<void>;
  /** Opens the conversation in the workspace; null when it is gone. */
  open(id: string): Promise<Session | null>;
  /** Sends the text as the conversation's next turn; answers whether it started. */
  submit(id: string, text: string, attachments: Attachment[], options: { draftBlockId: string; appRequestId: string; intent?: string }): Promise<boolean> | boolean;
  /** A new conversation for a launch (harness, project, model, runtime mode, resolved model settings). */
  newConversation(launch: QuickLaunch, id: string): Session;
  /** The launch's attachments with their data loaded. */
  loadAttachments?(attachments: QuickLaunch["attachments"]): Promise<Attachment[]>;
  /** The current git branch of a folder, when it has one. */
  currentBranch?(folder: string): Promise<string | undefined>;
}

const ID = /^[A-Za-z0-9_-]{1,256}$/;

/** The launch a Todo conversation holds. */
export function todoLaunch(s: Session): QuickLaunch {
  const draft = draftBlockOf(s);
  if (!draft || !isUnsentDraftSession(s)) throw new Error(TODO_MESSAGES.notDraft);
  const launch: QuickLaunch = {
    prompt: draft.text,
    cwd: s.cwd,
    harness: s.harness,
    model: s.model,
    modelSettings: { ...(s.modelSettings ?? {}) },
    runtimeMode: s.runtimeMode,
    attachments: (draft.attachments ?? []).map(launchAttachment),
    workspaceMode: s.workspaceMode === "worktree" ? "worktree" : "current",
    draft: true,
    reveal: false,
  };
  if (typeof s.worktreeBase === "string" && s.worktreeBase) launch.worktreeBase = s.worktreeBase;
  if (s.worktreeCwd) launch.worktreeCwd = s.worktreeCwd;
  if (typeof draft.intent === "string" && draft.intent) launch.intent = draft.intent;
  return launch;
}

const sortedKeys = (o: Record<string, string> | undefined) => Object.fromEntries(Object.entries(o ?? {}).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));

/** The parts of a launch two Todos are compared by. */
export function comparableLaunch(l: QuickLaunch) {
  return {
    prompt: l.prompt,
    cwd: l.cwd,
    harness: l.harness,
    model: l.model ?? null,
    modelSettings: sortedKeys(l.modelSettings),
    runtimeMode: l.runtimeMode ?? null,
    attachments: l.attachments ?? [],
    workspaceMode: l.workspaceMode ?? "current",
    worktreeBase: l.worktreeBase ?? null,
    worktreeCwd: l.worktreeCwd ?? null,
    intent: l.intent ?? null,
  };
}

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

/** A Todo's revision: changes whenever its title, draft block or launch does. */
export function todoRevision(s: Session): Promise<string> {
  return sha256Hex(JSON.stringify({ title: s.title, draftId: draftBlockOf(s)?.id ?? null, launch: comparableLaunch(todoLaunch(s)) }));
}

export interface TodoFilter {
  status?: BoardStatus;
  projectCwd?: string;
  query?: string;
}

export interface TodoWrite {
  edit?: boolean;
  expectedRevision?: string;
  title?: string;
}

export function createSessionManagerTodos(host: TodoHost, board: BoardClient) {
  const chains = new KeyedTaskChains();
  const started = new Set<string>();

  async function list(filter: TodoFilter = {}): Promise<SessionBoardCard[]> {
    await board.reload().catch(() => undefined);
    const snap = board.snapshot();
    if (!snap.ready || snap.error) throw new Error(snap.error || TODO_MESSAGES.storage);
    const q = filter.query?.trim().toLowerCase() ?? "";
    return visibleBoardCards(snap.cards).filter(
      (c) =>
        (!filter.status || c.status === filter.status) &&
        (!filter.projectCwd || pathKey(c.cwd) === pathKey(filter.projectCwd)) &&
        (!q || [c.title, c.cwd, c.model, c.reason ?? ""].join(" ").toLowerCase().includes(q)),
    );
  }

  async function read(id: string) {
    const s = await host.read(id);
    if (!s) throw new Error(TODO_MESSAGES.notFound);
    return { id, title: s.title, revision: await todoRevision(s), ...todoLaunch(s) };
  }

  function write(id: string, value: unknown, options: TodoWrite = {}) {
    return chains.run(id, async () => {
      if (!ID.test(id)) throw new Error(TODO_MESSAGES.invalidId);
      const launch = checkQuickLaunch(value);
      if (!launch || !isTodoProjectFolder(launch.cwd)) throw new Error(TODO_MESSAGES.invalidLaunch);
      const attachments = host.loadAttachments ? await host.loadAttachments(launch.attachments) : [];
      const folder = launch.workspaceMode === "worktree" ? undefined : (launch.worktreeCwd ?? launch.cwd);
      const branch = launch.workspaceMode === "worktree" ? (launch.worktreeBase ?? "HEAD") : await host.currentBranch?.(folder!).catch(() => undefined);
      const existing = await host.read(id);
      if (options.edit && !existing) throw new Error(TODO_MESSAGES.todoNotFound);
      if (existing && !isUnsentDraftSession(existing)) throw new Error(TODO_MESSAGES.started);
      if (existing && options.expectedRevision !== undefined && options.expectedRevision !== (await todoRevision(existing))) throw new Error(TODO_MESSAGES.changedWhileEditing);
      if (existing && !options.edit) {
        const had = todoLaunch(existing);
        const incoming = { ...launch, model: launch.model ?? had.model, runtimeMode: launch.runtimeMode ?? had.runtimeMode, modelSettings: launch.modelSettings ?? had.modelSettings };
        if (JSON.stringify(comparableLaunch(incoming)) !== JSON.stringify(comparableLaunch(had)) || (options.title !== undefined && options.title !== existing.title)) {
          throw new Error(TODO_MESSAGES.otherTodo);
        }
        await board.sync([existing]).catch(() => undefined);
        return { id, launch: had };
      }
      const base = existing ?? host.newConversation(launch, id);
      const draftId = (existing && draftBlockOf(existing)?.id) || crypto.randomUUID();
      const next: Session = {
        ...base,
        id,
        cwd: launch.cwd,
        harness: launch.harness,
        model: launch.model ?? base.model,
        runtimeMode: launch.runtimeMode ?? base.runtimeMode,
        modelSettings: launch.modelSettings ?? base.modelSettings,
        workspaceMode: launch.workspaceMode ?? "current",
        blocks: [
          {
            id: draftId,
            role: "user",
            text: launch.prompt,
            draft: true,
            appRequestId: id,
            ...(attachments.length ? { attachments } : {}),
            ...(launch.intent ? { intent: launch.intent } : {}),
          },
        ],
        title: options.title ?? firstLineTitle(launch.harness, launch.prompt, attachments),
      };
      if (branch) next.branch = branch;
      else delete next.branch;
      for (const key of ["worktreeBase", "worktreeCwd"] as const) {
        if (launch[key]) next[key] = launch[key];
        else delete next[key];
      }
      await host.save(next);
      await board.sync([next]).catch(() => undefined);
      return { id, launch: todoLaunch(next) };
    });
  }

  function start(id: string, fromControl = false) {
    return chains.run(id, async () => {
      const s = await host.open(id);
      if (!s) throw new Error(TODO_MESSAGES.todoNotFound);
      const draft = draftBlockOf(s);
      if (!draft) {
        if (s.blocks.some((b) => b.role === "user" && !b.draft)) return { id, started: true, alreadyStarted: true };
        throw new Error(TODO_MESSAGES.noDraft);
      }
      if (started.has(`${id}\n${draft.id}`)) return { id, started: true, alreadyStarted: true };
      if (s.busy || s.worktreePreparing || s.pendingSwitch || s.worktreeRemoved) throw new Error(TODO_MESSAGES.busy);
      if (fromControl && /^\s*\/operator(\s|$)/.test(draft.text)) throw new Error(TODO_MESSAGES.operator);
      const attachments = host.loadAttachments ? await host.loadAttachments((draft.attachments ?? []).map(launchAttachment)) : (draft.attachments ?? []);
      const again = await host.read(id);
      const againDraft = again && draftBlockOf(again);
      if (!again || again.busy || !againDraft || againDraft.id !== draft.id || againDraft.text !== draft.text) throw new Error(TODO_MESSAGES.changedBeforeStart);
      const intent = typeof draft.intent === "string" ? draft.intent : undefined;
      const ok = await host.submit(id, draft.text, attachments, { draftBlockId: draft.id, appRequestId: id, ...(intent ? { intent } : {}) });
      if (!ok) throw new Error(TODO_MESSAGES.notStarted);
      started.add(`${id}\n${draft.id}`);
      return { id, started: true, alreadyStarted: false };
    });
  }

  function remove_(id: string) {
    return chains.run(id, async () => {
      const s = await host.read(id);
      if (!s) {
        await board.reload().catch(() => undefined);
        const card = board.snapshot().cards.find((c) => c.sessionId === id && c.status === "todo");
        if (card) await board.hide([card]);
        return { id, deleted: true };
      }
      if (!isUnsentDraftSession(s)) throw new Error(TODO_MESSAGES.onlyUnsent);
      await board.sync([s]).catch(() => undefined);
      const card = board.snapshot().cards.find((c) => c.sessionId === id);
      await host.erase(s);
      if (card) await board.hide([card]);
      return { id, deleted: true };
    });
  }

  async function removeCard(id: string, runId: string) {
    await board.reload().catch(() => undefined);
    const card = board.snapshot().cards.find((c) => c.sessionId === id);
    if (!card || card.runId !== runId) throw new Error(TODO_MESSAGES.runChanged);
    if (card.status !== "done" && card.status !== "stopped") throw new Error(TODO_MESSAGES.onlyTerminal);
    await board.hide([card]);
    return { id, removed: true };
  }

  async function clear(status?: BoardStatus, projectCwd?: string) {
    const cards = await list({ status, projectCwd });
    if (cards.length) await board.hide(cards);
    return { removed: cards.length };
  }

  return { list, read, write, start, delete: remove_, remove: removeCard, clear };
}

export type SessionManagerTodos = ReturnType<typeof createSessionManagerTodos>;
