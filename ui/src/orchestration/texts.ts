// The fixed texts of orchestration: what the lead and the workers are told,
// and the messages a run shows.

export const UNSUPPORTED_HISTORY = "Unsupported orchestration history";
export const SAVE_FAILED = (message: string) => `Could not save run: ${message}`;
export const STOP_SAVE_FAILED = (message: string) => `Run stopped; could not save history: ${message}`;
export const RUN_INTERRUPTED = "Run interrupted while Orvex was not running. Worker checkouts were retained; Resume will continue them.";
export const RUN_INTERRUPTED_REASON = "Orvex stopped while the orchestration run was active.";
export const TASK_INTERRUPTED = "Interrupted while Orvex was not running. Resume will continue from the retained worker checkout.";
export const TASK_INTERRUPTED_REASON = "Orvex stopped while the worker was running";
export const DISPATCH_INTERRUPTED = "Interrupted while Orvex was not running.";
export const SAVE_STOPPED_TASK = "Stopped because run history could not be saved. Resume will continue from the retained worker checkout.";
export const SAVE_STOPPED_REASON = "run history could not be saved";
export const SAVE_STOPPED_DISPATCH = "Stopped because run history could not be saved.";
export const HARNESS_GONE = "The assigned harness/model is no longer available. Review this task before retrying.";
export const CONTINUATION_LIMIT = "Automatic continuation limit reached. Its agents were stopped; review and resume the run.";
export const WORKER_MANAGED = "This worker is managed by the orchestrator. Send instructions through its lead or stop the run first.";
export const CHECKOUT_HAS_RUN = "This checkout has an active orchestrator. Stop that run before starting independent work.";
export const LEAD_PAUSED = "Resume or stop orchestration before sending the lead another turn.";
export const APPROVED_CHECKOUT = "Return to the proposal's checkout before starting";
export const APPROVED_MODEL_GONE = "An assigned model is no longer available. Change that assignment before starting.";
export const LEAD_INTERRUPTED = "The lead was interrupted. Its agents were stopped; review and resume the run.";
export const LEAD_MOVED = "Return the lead to its original project or stop orchestration first.";

/** The turn that continues an interrupted worker. */
export const recoveryPrompt = (reason: string): string =>
  `Continue the existing assignment from its retained worker checkout. The previous turn was stopped because the orchestration run was interrupted: ${reason}\n\n` +
  "Inspect the current files and prior conversation before acting. Preserve completed work, do not repeat destructive or external operations, remain inside the assigned write scope, run the remaining focused checks, and report what was already done versus what you completed now.";

/** The program's path as the lead's shell reads it. */
export function shellQuoted(path: string): string {
  if (path.startsWith("/")) return /^[A-Za-z0-9._/:-]+$/.test(path) ? path : `'${path.replace(/'/g, "'\\''")}'`;
  if (/[\s"]/.test(path)) return `"${path.replace(/"/g, "")}"`;
  return path;
}

/** The lead's turn text with the instructions of an active run. */
export const leadEnvelope = (text: string, cli: string): string => `${text}\n\n${leadInstructions(cli)}`;

/** The instructions an active run's lead gets after every turn text. */
export function leadInstructions(cli: string): string {
  const command = `${shellQuoted(cli)} control`;
  const lines = [
    `You are the lead of a local Orvex run. Coordinate the user's task using ${command}. Run \`${command} --help\` before your first command; it documents every action, its exact JSON fields and the retry rule. Credentials are already in your environment; never print them.`,
    'Each call prints one JSON line and exits non-zero unless "ok" is true; read the "error" text, it says what to do next. Unknown JSON fields are rejected rather than ignored, so fix the field name instead of guessing. If a call fails before reaching Orvex, retry it with the "requestId" from that response so the work is never queued twice.',
    'Use list to discover allowed harness/model IDs. Delegate bounded tasks with project-relative files (directories reserve their descendants), self-contained prompts and dependsOn task IDs. Use the checkout selected for this run. You may read and plan; leave project file edits to workers. Never start workers outside this CLI. Workers with overlapping files are queued. For project-wide validation, generators or broad formatting, assign a separate task with files ["."] and wait for other workers to finish. Workers must never commit, push, switch branches or write outside the selected checkout. If the user requested those final operations, review and integrate every worker, call finish, then perform the explicitly authorized finalization yourself from the lead checkout.',
    "Agents never prompt the user. When one needs an approval or answers a question, list, get and wait report it as needsInput on that task, and you decide with respond or answer; it stays stopped until you do. Judge the request against the task you assigned, and put it to the user in this conversation only when the call is genuinely theirs.",
    "Steer a running agent with steer to correct its course without losing its work; use message only once it has stopped. Read results with get or wait; completed means a turn finished, not that the work passed review. Review the actual changes, message a worker for fixes, and use review to accept each completed task. A scope-blocked worker is isolated to that task: use message if it should stay within its existing scope, retry with corrected project-relative files if the assignment was too narrow, or cancel it if no longer needed. Never expand scope merely to excuse an unexpected write. Call finish only when required work and combined validation are complete. You receive worker results automatically when idle; use bounded wait calls while supervising. If the run is paused, list/get/wait remain readable and explain the reason. Stop polling, report that reason, and ask the user to click Resume; Resume automatically continues interrupted workers from their retained checkouts. Do not expose credentials, create worktrees, switch branches or silently escalate worker permissions.",
  ];
  return `<orvex_orchestration>\n${lines.join("\n")}\n</orvex_orchestration>`;
}

/** A worker's turn text with its assignment. */
export function workerEnvelope(text: string, files: readonly string[], scratchDir?: string): string {
  let paragraph = `You are a worker managed by a Orvex lead. Work only in the checkout selected for this run. The workspace, scope and Git rules in this assignment envelope override any contradictory wording in the task text above. Your assigned write scope is: ${files.join(", ")}.`;
  if (scratchDir) {
    paragraph += ` Temporary helpers and test output may be written in your private scratch directory: ${JSON.stringify(scratchDir)}. TMPDIR, TMP and TEMP point there. Use this directory for scratch files; do not write elsewhere outside the project. Deliver final changes in your assigned project files.`;
  }
  paragraph +=
    " Read other files as needed, but do not edit outside your scope. If another file or shared operation is needed, report the blocker and stop so the lead can expand or create a new assignment. Do not spawn agents, create worktrees, switch branches, stage, commit, push, install dependencies or run broad formatters/generators. A task owning '.' may run explicitly requested project-wide validation or generation, but Git finalization remains the lead's responsibility after integration. Other workers may be working concurrently in separate checkouts; do not rely on their work until the lead has accepted it. Report focused checks, changed files, remaining issues and a concise final result.";
  return `${text}\n\n<orvex_assignment>\n${paragraph}\n</orvex_assignment>`;
}

/** A user message as shown: without the envelope the program added. */
export function withoutEnvelope(text: string): string {
  const at = text.search(/\s*<orvex_(?:assignment|orchestration)>\n/);
  return at < 0 ? text : text.slice(0, at).trimEnd();
}

/** The lead's turn once the user confirmed its card. */
export const approvedLeadTurn = (request: string, assignments: string): string =>
  "The user confirmed the orchestration card, including any edits. The app has already queued the exact assignments below; do not delegate duplicates. Supervise them through the control CLI, review their changes, request corrections when needed, and finish the original request." +
  `\n\nOriginal request:\n${request}\n\nApproved assignments:\n${assignments}`;
