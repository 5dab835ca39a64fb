// What a remote session pane sends to its host: the composer's messages
// (with the "create" of a new session and its worktree first), Stop,
// approvals, answers, compaction and configuration changes, each one a
// host command kept in local storage until the host confirms it.

import { useEffect, useRef, useState } from "react";
import type { ApprovalDecision, Attachment } from "../harness/types";
import { readFileBase64 } from "../files";
import { parseRemotePath } from "../lib/paths";
import { automaticBranchName } from "../worktrees";
import { resolveModel } from "../models";
import type { Session } from "../workspace";
import {
  createCommand,
  createdSessionId,
  messageCommand,
  pendingCreateOfPane,
  pendingOfSession,
  sendHostCommand,
  type HostCommand,
  type MessageOptions,
  type PendingCommand,
} from "./commands";
import { remoteRequest, type RemoteMachine } from "./machines";
import type { RemoteProjectRecord } from "./projects";
import { bindPane, deleteBoundSession, pendingWorktree, setPendingWorktree } from "./pane";
import type { SyncedSession } from "./sync";
import { uploadAttachments } from "./uploads";
import { normaliseModelId } from "./catalogue";

/** The options of the driver's submit that a remote pane follows. */
interface SubmitLike {
  intent?: string;
  planBlockId?: string;
  draftBlockId?: string;
  asDraft?: boolean;
}

/** A message the host did not take, kept to be tried again. */
export interface FailedMessage {
  text: string;
  attachments: Attachment[];
  options: SubmitLike;
  message: string;
}

export const NO_MODEL = "Choose a model before starting a session on this machine.";
export const PLAN_MODEL_DIFFERS = "Select that model in the composer before building this remote plan.";

/** The model a host block was written with, when it names one. */
function blockModel(block: Record<string, unknown> | undefined): string | null {
  const turn = block?.turnModel as { id?: unknown } | undefined;
  const id = typeof turn?.id === "string" ? turn.id : block?.model;
  return typeof id === "string" && id !== "" ? id : null;
}

/**
 * The message that builds a plan block of the host's copy: refused unless the
 * plan was written with the composer's model (compared in the catalogue's form).
 */
export function planBuildMessage(blocks: readonly Record<string, unknown>[], planBlockId: string, composerModel: string | undefined): { text: string } | { refusal: string } | null {
  const block = blocks.find((b) => b.id === planBlockId && b.role === "plan");
  if (!block || typeof block.text !== "string" || block.text.trim() === "") return null;
  const planModel = blockModel(block);
  if (planModel && normaliseModelId(planModel) !== normaliseModelId(composerModel ?? "")) return { refusal: PLAN_MODEL_DIFFERS };
  return { text: `Build the approved plan:\n\n${block.text}` };
}

/** The failed message's banner text. */
export const failedMessageText = (failed: FailedMessage, machine: string) =>
  `Couldn\u2019t ${failed.options.asDraft ? "save the draft" : "send the message"} on ${machine}.`;

export interface PaneActions {
  submit(text: string, attachments: Attachment[], options: SubmitLike): boolean;
  stop(): boolean;
  compact(): boolean;
  approve(requestId: string, decision: ApprovalDecision): boolean;
  answer(requestId: string, reply: unknown): boolean;
  retry(): void;
  retryFailed(): void;
  dismiss(): void;
  removeDraft(blockId: string): boolean;
  /** Deletes the host session and unbinds the pane; resolves whether the host deleted it. */
  deleteSession(): Promise<boolean>;
}

export interface PaneActionState {
  sessionId: string | null;
  pending: PendingCommand | null;
  optimistic: string | null;
  lastError: string | null;
  failed: FailedMessage | null;
  error: string | null;
  actions: PaneActions;
}

const intentOf = (v: unknown): MessageOptions["intent"] => (v === "plan" || v === "build" ? v : "default");

/** The host folder of a remote path, or of the project folder when it is not one of this machine. */
function hostFolder(record: RemoteProjectRecord, path: string | undefined): string {
  const parsed = path ? parseRemotePath(path) : null;
  return parsed && parsed.environmentId === record.environmentId ? parsed.hostPath : record.cwd;
}

/** The model a new session starts with: the pane's choice, else its agent's default here. */
function newSessionModel(pane: Session): string {
  const chosen = pane.model?.trim();
  if (chosen) return chosen;
  try {
    return resolveModel(pane.harness, null).id;
  } catch {
    return "";
  }
}

export function useRemotePaneActions(
  pane: Session,
  record: RemoteProjectRecord,
  machine: RemoteMachine,
  bound: string | null,
  copy: SyncedSession | null,
  connected: boolean | null,
  refresh: () => void,
): PaneActionState {
  const paneId = pane.id;
  const [sessionId, setSessionId] = useState(bound);
  const findPending = (id: string | null) => (id ? pendingOfSession(record.key, record.environmentId, id) : pendingCreateOfPane(record.key, record.environmentId, paneId));
  const [pending, setPending] = useState<PendingCommand | null>(() => findPending(bound));
  const [optimistic, setOptimistic] = useState<string | null>(null);
  const [lastError, setLastError] = useState<string | null>(null);
  const [failed, setFailed] = useState<FailedMessage | null>(null);
  const [error, setError] = useState<string | null>(null);
  const sending = useRef(false);
  const live = useRef(true);
  const sessionRef = useRef(sessionId);
  sessionRef.current = sessionId;

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    setSessionId(bound);
    setPending(findPending(bound));
    // The pending command is read again whenever the pane is bound elsewhere.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bound, record.key, record.environmentId, paneId]);

  const request = (method: string, params: Record<string, unknown>) => remoteRequest(machine.id, method, params);

  /** Sends one command; after a create, binds the pane and sends the stored follow-up. */
  async function dispatch(command: PendingCommand): Promise<{ ok: boolean; refused?: string }> {
    if (sending.current) return { ok: false };
    sending.current = true;
    setPending(command);
    const outcome = await sendHostCommand(request, record.key, record.environmentId, command);
    sending.current = false;
    if (!live.current) return { ok: outcome.ok };
    if (!outcome.ok) {
      if (outcome.final) {
        setPending(null);
        setOptimistic(null);
      }
      setLastError(outcome.message);
      // A command that stays pending is shown by its banner; only a final refusal is the message's failure.
      return { ok: false, refused: outcome.final ? outcome.message : undefined };
    }
    setLastError(null);
    let current = sessionRef.current;
    if (command.command.type === "create") {
      const created = createdSessionId(outcome.reply);
      if (created) {
        setPendingWorktree(paneId, null);
        bindPane(paneId, created);
        sessionRef.current = current = created;
        setSessionId(created);
      }
    }
    const next = findPending(current);
    setPending(next);
    refresh();
    if (next && command.command.type === "create") return dispatch(next);
    return { ok: true };
  }

  async function sendMessage(text: string, attachments: Attachment[], options: SubmitLike): Promise<void> {
    const message: MessageOptions = { intent: intentOf(options.intent), planBlockId: options.planBlockId, draftBlockId: options.draftBlockId, asDraft: options.asDraft };
    const showOptimistic = !options.asDraft;
    try {
      // A draft block being sent carries its attachments already.
      message.attachments = attachments.length && !options.draftBlockId ? await uploadAttachments(request, attachments, readFileBase64) : [];
      const existing = sessionRef.current;
      if (existing) {
        if (showOptimistic) setOptimistic(text);
        const sent = await dispatch({ command: messageCommand(existing, text, crypto.randomUUID(), message), shellId: paneId });
        if (sent.refused !== undefined) throw new Error(sent.refused);
        return;
      }
      const create = await newSessionCommand();
      if (showOptimistic) setOptimistic(text);
      const sent = await dispatch({ command: create, shellId: paneId, followup: messageCommand("", text, crypto.randomUUID(), message) });
      if (sent.refused !== undefined) throw new Error(sent.refused);
    } catch (e) {
      if (!live.current) return;
      setFailed({ text, attachments, options, message: (e instanceof Error ? e.message : String(e)).replace(/^Error:\s*/, "") });
    }
  }

  /** The "create" of this pane's session; in worktree mode the host makes its worktree first. */
  async function newSessionCommand(): Promise<HostCommand> {
    const model = newSessionModel(pane);
    if (!model) throw new Error(NO_MODEL);
    let worktreeCwd = pendingWorktree(paneId) ?? hostFolder(record, pane.worktreeCwd);
    let autoWorktreeBranch: string | undefined;
    if (pane.workspaceMode === "worktree" && !pendingWorktree(paneId) && !pane.worktreeCwd) {
      const base = typeof pane.worktreeBase === "string" && pane.worktreeBase ? pane.worktreeBase : "HEAD";
      const made = (await request("git.worktreeCreate", { projectId: record.projectId, cwd: worktreeCwd, branch: automaticBranchName(), base, existing: false })) as { path?: unknown; branch?: unknown } | null;
      if (typeof made?.path !== "string" || made.path === "") throw new Error("The machine made no worktree for this session.");
      worktreeCwd = made.path;
      autoWorktreeBranch = typeof made.branch === "string" && made.branch ? made.branch : undefined;
      setPendingWorktree(paneId, worktreeCwd);
    }
    return createCommand(
      {
        projectId: record.projectId,
        worktreeCwd: worktreeCwd.replace(/\/+$/, "") === record.cwd.replace(/\/+$/, "") ? undefined : worktreeCwd,
        autoWorktreeBranch,
        harness: pane.harness,
        model,
        modelSettings: { ...(pane.modelSettings ?? {}) },
        runtimeMode: typeof pane.runtimeMode === "string" ? pane.runtimeMode : undefined,
      },
      crypto.randomUUID(),
    );
  }

  // A change of model, settings or mode in the composer goes to the host once, when nothing else is under way.
  const choice = JSON.stringify({ model: pane.model ?? "", modelSettings: pane.modelSettings ?? {}, runtimeMode: pane.runtimeMode ?? "" });
  const seenChoice = useRef(choice);
  const sentChoice = useRef<string | null>(null);
  useEffect(() => {
    if (choice === seenChoice.current) return;
    const before = JSON.parse(seenChoice.current) as Record<string, unknown>;
    seenChoice.current = choice;
    const id = sessionRef.current;
    const host = copy?.session;
    if (!id || !host || host.id !== id || !ready() || choice === sentChoice.current) return;
    // Only what changed counts, and a change to the host's own value is the host's copy arriving.
    const now = JSON.parse(choice) as Record<string, unknown>;
    const hostValue = (key: string) => JSON.stringify(host[key] ?? (key === "modelSettings" ? {} : ""));
    const changed = Object.keys(now).filter((key) => JSON.stringify(now[key]) !== JSON.stringify(before[key]));
    if (changed.every((key) => JSON.stringify(now[key]) === hostValue(key))) return;
    sentChoice.current = choice;
    void dispatch({
      command: { type: "configure", commandId: crypto.randomUUID(), sessionId: id, model: pane.model, modelSettings: { ...(pane.modelSettings ?? {}) }, runtimeMode: pane.runtimeMode },
      shellId: paneId,
    }).then((r) => r.refused !== undefined && live.current && setError(r.refused));
    // The choice alone starts a configure; the copy and state are read as they are then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [choice]);

  const ready = () => connected === true && !sending.current && !pending;
  const busy = copy?.session.busy === true;

  /** A command of the bound session that needs nothing but to be sent. */
  function simple(build: (sessionId: string, commandId: string) => HostCommand | null): boolean {
    const id = sessionRef.current;
    if (!id || !ready()) return false;
    const command = build(id, crypto.randomUUID());
    if (!command) return false;
    void dispatch({ command, shellId: paneId }).then((r) => r.refused !== undefined && live.current && setError(r.refused));
    return true;
  }

  const runId = typeof copy?.runId === "string" && copy.runId ? copy.runId : null;
  async function deleteHostSession(): Promise<boolean> {
    try {
      await deleteBoundSession(paneId, record, sessionRef.current, request);
    } catch (e) {
      if (live.current) setError((e instanceof Error ? e.message : String(e)).replace(/^Error:\s*/, ""));
      return false;
    }
    if (live.current) {
      sessionRef.current = null;
      setSessionId(null);
    }
    return true;
  }

  const actions: PaneActions = {
    submit(text, attachments, options) {
      // Building a plan sends the plan's own text, written with the model the composer has.
      if (options.intent === "build" && options.planBlockId && text.trim() === "") {
        const build = planBuildMessage((copy?.session.blocks ?? []) as Record<string, unknown>[], options.planBlockId, pane.model);
        if (!build) return false;
        if ("refusal" in build) {
          setError(build.refusal);
          return false;
        }
        text = build.text;
      }
      if (!ready() || busy || (text.trim() === "" && attachments.length === 0)) return false;
      if (!sessionRef.current && !newSessionModel(pane)) return false;
      setFailed(null);
      void sendMessage(text, attachments, options);
      return true;
    },
    stop: () => busy && runId !== null && simple((sessionId, commandId) => ({ type: "cancel", commandId, sessionId, runId })),
    compact: () => !busy && simple((sessionId, commandId) => ({ type: "compact", commandId, sessionId })),
    approve: (requestId, decision) => runId !== null && simple((sessionId, commandId) => ({ type: "approve", commandId, sessionId, runId, requestId, decision })),
    answer: (requestId, reply) => runId !== null && simple((sessionId, commandId) => ({ type: "answer", commandId, sessionId, runId, requestId, reply })),
    retry() {
      if (pending && connected === true) void dispatch(pending);
    },
    retryFailed() {
      if (!failed || connected !== true) return;
      setFailed(null);
      void sendMessage(failed.text, failed.attachments, failed.options);
    },
    dismiss: () => setError(null),
    removeDraft(blockId) {
      const blocks = copy?.session.id === sessionRef.current ? (copy?.session.blocks ?? []) : [];
      if (!blocks.some((b) => b.id === blockId)) return false;
      // A draft that is all the session holds goes with the session.
      if (blocks.length === 1) {
        if (!ready()) return false;
        void deleteHostSession().then((ok) => ok && refresh());
        return true;
      }
      return simple((sessionId, commandId) => ({ type: "removeDraft", commandId, sessionId, draftBlockId: blockId }));
    },
    deleteSession: () => deleteHostSession(),
  };
  return { sessionId, pending, optimistic, lastError, failed, error, actions };
}
