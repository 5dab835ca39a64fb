// The state of a remote session pane: which machine it belongs to, and the
// host's copy of its session, kept in step by polling rounds whose pace
// follows the session (busy, visible, hidden) and backs off after failures.

import { useEffect, useRef, useState } from "react";
import { remoteRequest, type RemoteMachine } from "./machines";
import { readStoredObject, type RemoteProjectRecord } from "./projects";
import { REMOTE_HISTORY, useRemoteMachines, useRemoteProject } from "./hooks";
import { writeJson } from "../lib/preferences/localJson";
import type { Session } from "../workspace";
import { describeMachine, publishMachineStatus, type HostDescription } from "./status";
import { fillImages, paneRoundSeconds, syncSession, type HostRequest, type SyncedSession } from "./sync";

export const REMOTE_TABS_KEY = "orvex.remote-tabs.v2";
export const DETAILS_MISSING = "This project\u2019s machine details are missing. Add the project again from the project rail.";
export const CONNECTING = "Connecting to the machine\u2026";
export const MACHINE_NOT_HERE = "The machine for this project isn\u2019t connected on this computer.";
export const HOST_IDENTITY_CHANGED = "The machine answered with another identity.";
export const OTHER_PROJECT = "The host answered for another project.";

export type PaneGate =
  | { kind: "missing" }
  | { kind: "connecting" }
  | { kind: "not-here" }
  | { kind: "ready"; record: RemoteProjectRecord; machine: RemoteMachine };

export function usePaneGate(folder: string): PaneGate {
  const record = useRemoteProject(folder);
  const { machines, loaded } = useRemoteMachines(record !== null);
  if (!record) return { kind: "missing" };
  const machine = machines.find((m) => m.environmentId === record.environmentId);
  if (machine) return { kind: "ready", record, machine };
  return loaded ? { kind: "not-here" } : { kind: "connecting" };
}

/** The host session shown in a pane: the one stored for it, else the one it was opened as. */
export function boundRemoteSession(paneId: string, fallback?: unknown): string | null {
  const stored = readStoredObject(REMOTE_TABS_KEY)[paneId];
  if (typeof stored === "string" && stored !== "") return stored;
  return typeof fallback === "string" && fallback !== "" ? fallback : null;
}

/** Shows the host session `sessionId` in the pane from now on (and tells the sidebar). */
export function bindPane(paneId: string, sessionId: string | null): void {
  const tabs = { ...readStoredObject(REMOTE_TABS_KEY) };
  if (sessionId) tabs[paneId] = sessionId;
  else delete tabs[paneId];
  writeJson(REMOTE_TABS_KEY, tabs);
  window.dispatchEvent(new CustomEvent(REMOTE_HISTORY));
}

/**
 * Deletes the host session a pane is bound to ("sessions.delete") and unbinds
 * the pane; a pane without a host session has nothing to delete there.
 */
export async function deleteBoundSession(paneId: string, record: RemoteProjectRecord, sessionId: string | null, request: HostRequest): Promise<void> {
  if (!sessionId) return;
  await request("sessions.delete", { projectId: record.projectId, sessionId });
  bindPane(paneId, null);
}

export const PENDING_WORKTREES_KEY = "orvex.remote-pending-worktrees.v1";

/** The host worktree folder chosen for a pane's session before the session exists. */
export function pendingWorktree(paneId: string): string | null {
  const folder = readStoredObject(PENDING_WORKTREES_KEY)[paneId];
  return typeof folder === "string" && folder !== "" ? folder : null;
}

export function setPendingWorktree(paneId: string, folder: string | null): void {
  const all = { ...readStoredObject(PENDING_WORKTREES_KEY) };
  if (folder) all[paneId] = folder;
  else delete all[paneId];
  writeJson(PENDING_WORKTREES_KEY, all);
}

const snapshots = new WeakMap<SyncedSession, Partial<Session>>();

/** The question a host session waits on, when its copy holds a well-formed one. */
function hostQuestion(value: unknown): Session["pendingQuestion"] {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  const q = value as Record<string, unknown>;
  if (typeof q.requestId !== "string" || q.requestId === "" || q.questions === undefined || q.questions === null) return undefined;
  const question: NonNullable<Session["pendingQuestion"]> = { requestId: q.requestId, questions: q.questions };
  if (typeof q.title === "string" && q.title !== "") question.title = q.title;
  if (typeof q.autoResolveAt === "number" && Number.isFinite(q.autoResolveAt)) question.autoResolveAt = q.autoResolveAt;
  return question;
}

/** The host's copy as the pane's session takes it (one object per copy, so an unchanged copy is seen as such). */
export function sessionSnapshot(copy: SyncedSession): Partial<Session> {
  let snapshot = snapshots.get(copy);
  if (snapshot) return snapshot;
  const host = copy.session;
  snapshot = { blocks: host.blocks as unknown as Session["blocks"], busy: host.busy === true };
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);
  for (const key of ["title", "harness", "model", "runtimeMode", "branch", "cwd"] as const) {
    const value = text(host[key]);
    if (value !== undefined) (snapshot as Record<string, unknown>)[key] = value;
  }
  if (typeof host.modelSettings === "object" && host.modelSettings !== null) snapshot.modelSettings = host.modelSettings as Session["modelSettings"];
  // The host's open question is the pane's, and its going clears the pane's: the key is always set.
  snapshot.pendingQuestion = hostQuestion(host.pendingQuestion);
  snapshots.set(copy, snapshot);
  return snapshot;
}

const CACHE_SIZE = 8;
const copies = new Map<string, SyncedSession>();
const descriptions = new Map<string, HostDescription>();

function remember(machineId: string, copy: SyncedSession): void {
  const key = `${machineId}\n${copy.session.id}`;
  copies.delete(key);
  copies.set(key, copy);
  while (copies.size > CACHE_SIZE) copies.delete(copies.keys().next().value!);
}

export interface PaneCopy {
  copy: SyncedSession | null;
  description: HostDescription | null;
  connected: boolean | null;
}

export interface PaneSync extends PaneCopy {
  /** Starts a round at once (after a command was sent). */
  refresh(): void;
}

/** One polling round: describe until it succeeded once, then sync the bound session. */
export async function paneRound(
  machine: RemoteMachine,
  projectId: string,
  sessionId: string | null,
  state: { copy: SyncedSession | null; description: HostDescription | null },
  request: HostRequest = (method, params) => remoteRequest(machine.id, method, params),
): Promise<{ copy: SyncedSession | null; description: HostDescription }> {
  let description = state.description;
  if (!description) {
    description = await describeMachine(machine.id);
    if (description.environmentId !== machine.environmentId) throw new Error(HOST_IDENTITY_CHANGED);
  }
  if (!sessionId) return { copy: null, description };
  const synced = await syncSession(request, sessionId, state.copy);
  if (synced.projectId !== projectId) throw new Error(OTHER_PROJECT);
  return { copy: await fillImages(machine.id, request, synced, state.copy), description };
}

export function useRemoteSessionCopy(machine: RemoteMachine | null, projectId: string | null, sessionId: string | null, isVisible: () => boolean): PaneSync {
  const visibleRef = useRef(isVisible);
  visibleRef.current = isVisible;
  const [kick] = useState(() => ({ now: () => undefined as void }));
  const [state, setState] = useState<PaneCopy>(() => ({
    copy: machine && sessionId ? (copies.get(`${machine.id}\n${sessionId}`) ?? null) : null,
    description: machine ? (descriptions.get(machine.id) ?? null) : null,
    connected: null,
  }));
  const machineKey = machine ? `${machine.id}\n${machine.environmentId}` : null;

  useEffect(() => {
    if (!machine || !projectId) return;
    let live = true;
    let failures = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let copy = sessionId ? (copies.get(`${machine.id}\n${sessionId}`) ?? null) : null;
    // The describe is asked again after any failed round.
    let description: HostDescription | null = null;
    setState({ copy, description, connected: null });
    const round = async () => {
      timer = null;
      try {
        const next = await paneRound(machine, projectId, sessionId, { copy, description });
        if (!live) return;
        failures = 0;
        description = next.description;
        descriptions.set(machine.id, description);
        copy = next.copy;
        if (copy) remember(machine.id, copy);
        setState({ copy, description, connected: true });
        publishMachineStatus(machine.id, "connected");
      } catch {
        if (!live) return;
        failures += 1;
        description = null;
        setState((s) => ({ ...s, connected: false }));
        publishMachineStatus(machine.id, "not-connected");
      }
      if (live && again) {
        again = false;
        return void round();
      }
      if (live) timer = setTimeout(() => void round(), paneRoundSeconds(failures, { busy: copy?.session.busy === true, visible: visibleRef.current() }) * 1000);
    };
    // A round asked for while one is under way follows it at once.
    let again = false;
    kick.now = () => {
      if (!live) return;
      if (!timer) {
        again = true;
        return;
      }
      clearTimeout(timer);
      void round();
    };
    void round();
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
    };
    // The machine is named by its id and environment; the whole record is not a dependency.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [machineKey, projectId, sessionId]);
  return { ...state, refresh: () => kick.now() };
}
