// The window's orchestrator: one per window, lent this window's sessions,
// turn driver and worker checkouts, and plugged into the places that ask
// about runs (removals, control requests, the message gate).
import { useEffect } from "react";
import { invoke } from "../bridge/core";
import { harnessAvailable, HARNESS_ORDER, modelsFor } from "../harness/modelRegistry";
import { harnessLabel } from "../harness/types";
import { pickerRegistryRefresh } from "../models";
import { ControlActions, Orchestrator, Planner, Supervisor, createRunHistory, createWorkerCheckouts, installOrchestrationViews, isLive, provideOrchestrationViews, type AgentEvent, type HostSession, type PendingInput, type PlanningSession, type WorkerSession } from "../orchestration";
import { addTurnSection, readsAsProviderFailure, setOrchestrationGate, setOrchestrationPlanner, setTurnWorkspaceHooks, turnWorkspaceHooks, windowTurnDriver } from "../turns";
import { ORCHESTRATION_AGENT_SELECTED, agentEntry, currentSessionHost, newSession, setOrchestrationRunStatus, setOrchestrationStop, withoutLedWorkers, type PaneFile, type Session, type WorkspaceStore } from "../workspace";
import { isRemotePath } from "../lib/paths";
import { provideRemovalOrchestration } from "./removal";
import { loadSession, writeSession } from "./services";

export interface OrchestrationWindow {
  store: WorkspaceStore;
  sessions: { openSession(id: string): Promise<void> };
  tabs: { openEntry(entry: PaneFile, pin?: boolean): void };
}

const refreshModelLists = () => pickerRegistryRefresh([...HARNESS_ORDER]);

let current: { orchestrator: Orchestrator; supervisor: Supervisor; planner: Planner } | null = null;

/** This window's orchestrator, once the root is mounted. */
export const windowOrchestrator = (): Orchestrator | null => current?.orchestrator ?? null;

export function startOrchestration(win: OrchestrationWindow): () => void {
  const { store } = win;
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const update = (id: string, change: (s: Session) => Session) => store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === id ? change(s) : s)) }));
  const stop = async (id: string) => {
    await windowTurnDriver()?.stopTurn(id, true);
    await invoke("harness_kill", { sessionId: id }).catch(() => undefined);
    await invoke("control_turn_finished", { sessionId: id }).catch(() => undefined);
  };
  const checkouts = createWorkerCheckouts({
    invoke: (command, args) => invoke(command as never, args as never),
    open: (id) => live(id) as WorkerSession | undefined,
    stored: async (id) => (await loadSession(id)) as WorkerSession | null,
    fresh: (_run, task, lead) =>
      ({ ...newSession({ id: task.sessionId, harness: task.harness, model: task.model, cwd: lead.cwd, runtimeMode: lead.runtimeMode as Session["runtimeMode"], modelSettings: task.modelSettings as Record<string, string> | undefined }), title: task.title }) as unknown as WorkerSession,
    put: async (session) => {
      const next = session as unknown as Session;
      store.set((st) => ({ sessions: st.sessions.some((s) => s.id === next.id) ? st.sessions.map((s) => (s.id === next.id ? next : s)) : [...st.sessions, next] }));
      await writeSession(next);
    },
    stop,
    moveOut: (ids, checkout, projectCwd) => {
      for (const id of ids) {
        update(id, (s) => ({ ...s, cwd: s.cwd === checkout ? projectCwd : s.cwd, worktreeCwd: s.worktreeCwd || s.cwd, worktreeRemoved: true, branch: undefined, busy: false, queueStatus: "paused" }) as Session);
      }
    },
    reviewChanged: (sessionId) => window.dispatchEvent(new CustomEvent("orvex-review-changed", { detail: { sessionId } })),
  });
  const orchestrator = new Orchestrator(createRunHistory((command, args) => invoke(command as never, args as never)), {
    session: (id) => live(id) as HostSession | undefined,
    sessions: () => store.get().sessions as unknown as HostSession[],
    choices: () => HARNESS_ORDER.filter(harnessAvailable).map((harness) => ({ harness, models: modelsFor(harness).map((m) => ({ id: m.id, name: m.name })) })),
    refreshModels: refreshModelLists,
    ...checkouts,
    integrateWorker: async (run, task) => void (await checkouts.integrateWorker(run, task)),
    submit: (sessionId, text, onSettled) => {
      const accepted = windowTurnDriver()?.submitTurn(sessionId, text, [], { managed: true, onSettled: (o) => onSettled({ status: o.status as "completed", text: o.text ?? "", error: o.error }) });
      if (!accepted) onSettled({ status: "failed", text: "", error: "The selected agent session could not accept this turn." });
    },
    stop,
    steer: async (sessionId, text) => {
      const driver = windowTurnDriver();
      if (!driver) throw new Error("This agent is no longer available");
      await driver.steerTurn(sessionId, text);
    },
    respondApproval: async (sessionId, requestId, decision) => windowTurnDriver()?.respondApproval(sessionId, String(requestId), decision),
    answerQuestion: async (sessionId, requestId, answer) => windowTurnDriver()?.answerQuestion(sessionId, String(requestId), answer as never),
    pendingInput: (sessionId) => pendingInputOf(live(sessionId)),
  });
  const supervisor = new Supervisor(orchestrator);
  const actions = new ControlActions(orchestrator);
  const modelName = (harness: string, model: string) => modelsFor(harness).find((m) => m.id === model)?.name || model;
  const planner = new Planner(orchestrator, {
    session: (id) => live(id) as unknown as PlanningSession | undefined,
    putBlock: (id, card, last) => {
      const block = card as unknown as Session["blocks"][number];
      update(id, (s) => {
        const had = s.blocks.find((b) => b.id === block.id);
        if (!had || last) return { ...s, blocks: [...s.blocks.filter((b) => b.id !== block.id), { ...had, ...block }] };
        return { ...s, blocks: s.blocks.map((b) => (b.id === block.id ? { ...b, ...block } : b)) };
      });
    },
    refreshModels: refreshModelLists,
    prepareCheckout: async (id) => {
      const s = live(id);
      if (!s) throw new Error("The selected agent session is no longer available.");
      const prepared = await turnWorkspaceHooks().prepareTurnWorkspace(s);
      return prepared.worktreeCwd || prepared.cwd;
    },
    notice: (id, text) => update(id, (s) => ({ ...s, blocks: [...s.blocks, { id: crypto.randomUUID(), role: "system", text, notice: "info" }] })),
    // A repair turn is the program's own: its user block stays out of sight.
    submit: (id, shown, prompt, onSettled) =>
      windowTurnDriver()?.submitTurn(id, shown || prompt, [], { intent: "orchestrate", planningPrompt: prompt, ...(shown ? {} : { managed: true }), onSettled }) ?? false,
    modelName,
    providerNotice: (text) => readsAsProviderFailure(text),
    save: async (id) => {
      const s = live(id);
      if (s) await writeSession(s);
    },
  });
  current = { orchestrator, supervisor, planner };
  setOrchestrationPlanner((id, request) => planner.plan(id, request));
  // The agents' tabs beside their lead, and the tree's selection.
  const selected = new Map<string, string>();
  const openAgent = (entry: { sessionId: string; leadId: string; title: string; harness: string }) => {
    const lead = live(entry.leadId);
    win.tabs.openEntry(agentEntry(entry.title, lead?.worktreeCwd || lead?.cwd || "", { sessionId: entry.sessionId, leadId: entry.leadId, harness: entry.harness }), true);
  };
  const onAgentSelected = (e: Event) => {
    const { leadId, sessionId } = (e as CustomEvent<{ leadId: string; sessionId: string }>).detail;
    selected.set(leadId, sessionId);
    orchestrator.touch();
  };
  window.addEventListener(ORCHESTRATION_AGENT_SELECTED, onAgentSelected);
  installOrchestrationViews();
  provideOrchestrationViews({
    orchestrator,
    planner,
    subscribe: (listener) => {
      const offs = [orchestrator.subscribe(listener), planner.subscribe(listener), store.subscribe(listener)];
      return () => offs.forEach((off) => off());
    },
    modelName,
    harnessName: harnessLabel,
    needsInput: (id) => !!pendingInputOf(live(id)),
    session: (id) => live(id),
    blocksOf: (id) => live(id),
    openAgents: (leadId, entries) => {
      void win.sessions.openSession(leadId).then(() => entries.forEach(openAgent));
    },
    openDetails: (entry) => {
      selected.set(entry.leadId, entry.sessionId);
      void win.sessions.openSession(entry.leadId).then(() => openAgent(entry));
      orchestrator.touch();
    },
    openSession: (id) => void win.sessions.openSession(id),
    selectedAgent: (leadId) => selected.get(leadId),
  });
  provideRemovalOrchestration({
    forSession: (id) => {
      const run = orchestrator.forSession(id);
      return run ? { leadId: run.leadId, status: run.status } : null;
    },
    stopRun: (leadId) => orchestrator.stopRun(leadId),
    deleteSession: (id, remove) => orchestrator.deleteSession(id, remove),
    handleControl: (sessionId, requestId, action, input) => actions.handle(sessionId, requestId, action, input),
  });
  setOrchestrationGate((s) => orchestrator.submissionError(s.id, false) ?? null);
  setOrchestrationRunStatus((id) => orchestrator.forSession(id)?.status ?? null);
  setOrchestrationStop((id) => orchestrator.stopForSession(id));
  // Every turn of an active run's lead ends with its instructions.
  const removeSection = addTurnSection((s) => {
    const text = orchestrator.leadInstructions(s.id);
    return text ? { text } : null;
  });
  // The workers' tool events go through the write checks beside the checkpoints' capture.
  const priorHooks = turnWorkspaceHooks();
  setTurnWorkspaceHooks({
    ...priorHooks,
    onFileToolEvent: (sessionId, event) => {
      priorHooks.onFileToolEvent(sessionId, event);
      supervisor.observe(sessionId, event as unknown as AgentEvent);
    },
  });
  // A lead's run is read back the first time one of its views is shown.
  const hydrateShown = () => {
    const host = currentSessionHost();
    for (const s of store.get().sessions) {
      if (s.inboxAsk || s.worktreeRemoved || isRemotePath(s.cwd) || !host?.isVisible(s.id)) continue;
      void orchestrator.hydrate(s.id).catch((e) => console.error("Could not load orchestration history", e));
    }
  };
  // A worker is seen through its lead: its own panes go once a tab shows the lead.
  const leadOf = (id: string) => {
    const run = orchestrator.forSession(id);
    if (run) return run.leadId;
    const lead = live(id)?.orchestrationLeadId;
    return typeof lead === "string" && lead !== "" ? lead : null;
  };
  const dropLedWorkers = () => store.set((st) => withoutLedWorkers(st.tabs, st.activeTabId, leadOf));
  hydrateShown();
  dropLedWorkers();
  const unsubscribe = store.subscribe(() => {
    hydrateShown();
    dropLedWorkers();
    supervisor.sync();
  });
  const offRuns = orchestrator.subscribe(dropLedWorkers);
  return () => {
    unsubscribe();
    offRuns();
    removeSection();
    setTurnWorkspaceHooks(priorHooks);
    setOrchestrationGate(() => null);
    setOrchestrationPlanner(() => undefined);
    provideOrchestrationViews(null);
    window.removeEventListener(ORCHESTRATION_AGENT_SELECTED, onAgentSelected);
    setOrchestrationRunStatus(null);
    setOrchestrationStop(null);
    provideRemovalOrchestration(null);
    if (current?.orchestrator === orchestrator) current = null;
  };
}

/** What the session waits on its user for: its question, else its last undecided approval. */
export function pendingInputOf(s: Session | undefined): PendingInput | undefined {
  if (!s) return undefined;
  const q = s.pendingQuestion;
  if (q) {
    const questions = Array.isArray(q.questions) ? (q.questions as PendingQuestionItem[]) : [];
    return { kind: "question", requestId: q.requestId, label: q.title || questions.map((x) => String(x.question ?? x.header ?? x.id)).join(" / ") || "Question", questions };
  }
  const approval = [...s.blocks].reverse().find((b) => b.role === "approval" && b.approval && !b.approval.decided);
  if (!approval?.approval) return undefined;
  return { kind: "approval", requestId: approval.approval.requestId, label: approval.tool?.title || approval.text || "Approval", ...(approval.tool?.detail ? { detail: approval.tool.detail } : {}) };
}

type PendingQuestionItem = { id: string; question?: unknown; header?: unknown; options?: { id: string }[]; [key: string]: unknown };

/** Runs this window's orchestrator while the root is mounted. */
export function useWindowOrchestration(win: OrchestrationWindow): void {
  useEffect(() => startOrchestration(win), [win.store]);
}

/** Whether the session belongs to a run the program still looks after. */
export const inLiveRun = (sessionId: string): boolean => {
  const run = windowOrchestrator()?.forSession(sessionId);
  return !!run && isLive(run);
};
