// A window stand-in for the orchestrator's tests and for automation: live
// sessions in memory, worker turns settled by hand, and a history store over
// an in-memory table with the core's save and load rules.
import { createRunHistory, type RunHistory } from "../history";
import type { HostSession, PendingInput, TurnOutcome, WorkerHost } from "../orchestrator";
import type { OrchestrationRun, OrchestrationTask, RunWorkspace } from "../model";
import { checkoutDescriptor } from "../../turns";

const MAX_STATE = 8_000_000;

/** A history store over a table of texts, refusing what the core refuses. */
export function memoryHistory(rows = new Map<string, string>()) {
  const calls: string[] = [];
  let failSave: string | undefined;
  const history: RunHistory = createRunHistory(async (command, args) => {
    calls.push(command);
    switch (command) {
      case "control_save": {
        if (failSave) throw new Error(failSave);
        const state = String(args.state);
        if (state.length > MAX_STATE) throw new Error("Orchestration history is too large");
        rows.set(String(args.leadId), JSON.stringify(JSON.parse(state)));
        return null;
      }
      case "control_load":
        return rows.get(String(args.leadId)) ?? null;
      case "control_enable":
        return "/opt/orvex/orvex";
      case "control_disable":
        return null;
      case "control_scopes":
        return (args.files as string[]).map((f) => (f === "." ? String(args.cwd) : `${String(args.cwd)}/${f}`));
      case "control_write_path":
        return String(args.path);
      default:
        throw new Error(`unknown command ${command}`);
    }
  });
  return { history, rows, calls, failSaves: (text: string | undefined) => void (failSave = text) };
}

export interface SubmittedTurn {
  sessionId: string;
  text: string;
  settle: (outcome: TurnOutcome) => void;
}

export function memoryHost(sessions: HostSession[]) {
  const turns: SubmittedTurn[] = [];
  const stopped: string[] = [];
  const created: string[] = [];
  const cleaned: string[] = [];
  const integrated: string[] = [];
  const decisions: unknown[] = [];
  const pending = new Map<string, PendingInput>();
  let choices = [{ harness: "codex", models: [{ id: "gpt-5" }, { id: "gpt-5-mini" }] }];
  const host: WorkerHost = {
    session: (id) => sessions.find((s) => s.id === id),
    sessions: () => sessions,
    choices: () => choices,
    createWorker: async (_run: OrchestrationRun, task: OrchestrationTask) => {
      created.push(task.id);
      const workspace: RunWorkspace = checkoutDescriptor("/p", `/p-worktrees/${task.id}`, `ox/orch-${task.id.slice(0, 12)}`);
      return { workspace, scratchDir: `/tmp/orvex-worker-${task.id}` };
    },
    cleanupWorker: async (_run, task) => {
      cleaned.push(task.id);
      return true;
    },
    submit: (sessionId, text, settle) => void turns.push({ sessionId, text, settle }),
    stop: async (sessionId) => void stopped.push(sessionId),
    integrateWorker: async (_run, task) => void integrated.push(task.id),
    steer: async (sessionId, text) => {
      if (!turns.some((t) => t.sessionId === sessionId)) throw new Error("This agent is not running a turn; send it a fresh one with message.");
      decisions.push({ sessionId, steer: text });
    },
    respondApproval: async (sessionId, requestId, decision) => {
      decisions.push({ sessionId, requestId, decision });
      pending.delete(sessionId);
    },
    answerQuestion: async (sessionId, requestId, answer) => {
      decisions.push({ sessionId, requestId, answer });
      pending.delete(sessionId);
    },
    pendingInput: (sessionId) => pending.get(sessionId),
  };
  return { host, sessions, turns, stopped, created, cleaned, integrated, decisions, pending, setChoices: (next: typeof choices) => void (choices = next) };
}

/** A queued task of the given scopes. */
export function queuedTask(id: string, files: string[], extra: Partial<OrchestrationTask> = {}): OrchestrationTask {
  return {
    id,
    sessionId: `w-${id}`,
    title: `Task ${id}`,
    prompt: `Do ${id}`,
    harness: "codex",
    model: "gpt-5",
    files,
    scopes: files.map((f) => (f === "." ? "/p" : `/p/${f}`)),
    dependsOn: [],
    status: "queued",
    accepted: false,
    delivered: true,
    result: "",
    workspacePolicy: "isolated-child",
    ...extra,
  };
}
