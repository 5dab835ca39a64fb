// Assignment cards: the planning turn that asks the lead for a proposal, its
// one repair turn, the card kept as a plan block of the lead's conversation,
// and the card's operations (update, confirm, retry).
import type { Orchestrator, TurnOutcome } from "./orchestrator";
import { MAX_RESPONSE, parseProposal, planningPrompt, repairPrompt, validateSettings, type Assignment, type ModelChoice, type OrchestrationProposal, type OrchestrationSettings } from "./proposals";
import { isLive } from "./model";

/** What the planner reads of a session. */
export interface PlanningSession {
  id: string;
  cwd: string;
  worktreeCwd?: string;
  harness: string;
  model?: string;
  busy?: boolean;
  blocks: readonly { id: string; role: string; orchestration?: unknown; [key: string]: unknown }[];
}

/** The outcome of a planning or repair turn, as the turn driver reports it. */
export type PlanningOutcome = TurnOutcome;

/** What the window lends the planner. */
export interface PlanningHost {
  session(id: string): PlanningSession | undefined;
  /** Changes the plan block of the session (adds it when it is not there yet; `last` moves it to the end). */
  putBlock(sessionId: string, block: { id: string; role: "plan"; text: string; streaming: boolean; orchestration: OrchestrationProposal }, last?: boolean): void;
  /** Refreshes which harnesses are installed and their model lists. */
  refreshModels(): Promise<void>;
  /** The folder the session's turns work in, creating its worktree first when the session starts in a new one. */
  prepareCheckout(sessionId: string): Promise<string>;
  notice(sessionId: string, text: string): void;
  /** Sends a planning turn: `shown` in the transcript (nothing for a repair), `prompt` to the agent in plan mode. */
  submit(sessionId: string, shown: string, prompt: string, onSettled: (outcome: PlanningOutcome) => void): boolean;
  /** The model's display name. */
  modelName(harness: string, model: string): string;
  /** Whether the agent's answer is the provider's notice of a usage limit or missing sign-in. */
  providerNotice(text: string): boolean;
  /** Saves the conversation now (before a run starts from its card). */
  save(sessionId: string): Promise<void>;
}

export const PLANNING_TITLE = "Orchestration plan";
export const RUN_EXISTS = "Stop the current orchestration run before preparing another proposal.";
export const NOT_FINISHED = "The lead could not finish planning.";
export const NOT_REPAIRED = "The lead could not repair the proposal.";
export const PROPOSAL_NOT_READY = "Wait for the proposal to finish before confirming.";
export const LEAD_MODEL_CHANGED = "The lead model has changed. Switch back to the model shown on this card, or generate a new proposal.";

/** The card as Markdown: the plan block's text. */
export function cardText(p: Pick<OrchestrationProposal, "title" | "summary" | "tasks" | "settings">): string {
  const parts = [`# ${p.title}`];
  if (p.summary) parts.push(p.summary);
  for (const t of p.tasks) {
    const name = p.settings.choices.find((c) => c.harness === t.harness && c.model === t.model)?.name || t.model;
    parts.push(`## ${t.title}`, `${t.harness} · ${name}`, t.prompt, `Files: ${t.files.join(", ")}`, `Depends on: ${t.dependsOn.length ? t.dependsOn.join(", ") : "None"}`);
  }
  return parts.join("\n\n");
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class Planner {
  private confirming = new Set<string>();
  private listeners = new Set<() => void>();
  private errors = new Map<string, string>();

  constructor(
    readonly orchestrator: Orchestrator,
    readonly host: PlanningHost,
    private readonly newId: () => string = () => crypto.randomUUID(),
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private tell(): void {
    for (const l of [...this.listeners]) l();
  }

  /** The last error of a card operation on the block, if any. */
  error(blockId: string): string | undefined {
    return this.errors.get(blockId);
  }

  /** Whether a confirm of the lead's card is under way. */
  busy(leadId: string): boolean {
    return this.confirming.has(leadId);
  }

  private setError(blockId: string, error: string | undefined): void {
    if (error === undefined) this.errors.delete(blockId);
    else this.errors.set(blockId, error);
    this.tell();
  }

  /** The proposal the block holds now. */
  proposal(leadId: string, blockId: string): OrchestrationProposal | undefined {
    const block = this.host.session(leadId)?.blocks.find((b) => b.id === blockId);
    return block?.orchestration as OrchestrationProposal | undefined;
  }

  private block(blockId: string, p: OrchestrationProposal) {
    const showsCard = p.status !== "planning" && p.tasks.length > 0;
    return { id: blockId, role: "plan" as const, text: showsCard ? cardText(p) : p.title, streaming: p.status === "planning", orchestration: p };
  }

  private put(blockId: string, p: OrchestrationProposal): void {
    this.host.putBlock(p.leadId, this.block(blockId, p));
    this.tell();
  }

  /** The default settings: two workers, every offered model in harness order. */
  defaultSettings(): OrchestrationSettings {
    const choices: ModelChoice[] = this.orchestrator.host.choices().flatMap((c) => c.models.map((m) => ({ harness: c.harness, model: m.id, name: m.name || m.id })));
    try {
      return validateSettings({ maxWorkers: 2, choices });
    } catch {
      return { maxWorkers: 2, choices: [] };
    }
  }

  /** A planning turn for the user's request; `previous` is the card a retry replaces. */
  plan(sessionId: string, request: string, previous?: { blockId: string; proposal: OrchestrationProposal }): boolean {
    const s = this.host.session(sessionId);
    if (!s) return false;
    const run = this.orchestrator.run(sessionId);
    if (run && (run.status === "active" || run.status === "paused")) {
      this.host.notice(sessionId, RUN_EXISTS);
      return false;
    }
    if (s.busy) return false;
    const checkoutCwd = s.worktreeCwd || s.cwd;
    const blockId = previous?.blockId ?? this.newId();
    const proposal: OrchestrationProposal = {
      version: 1,
      leadId: sessionId,
      cwd: s.cwd,
      checkoutCwd,
      request,
      author: { harness: s.harness, model: s.model ?? "", name: this.host.modelName(s.harness, s.model ?? "") },
      settings: { maxWorkers: previous?.proposal.settings.maxWorkers ?? 2, choices: [] },
      status: "planning",
      title: PLANNING_TITLE,
      summary: "",
      tasks: [],
    };
    this.setError(blockId, undefined);
    this.put(blockId, proposal);
    // The catalog is the model lists as refreshed now, and the checkout the one the
    // session's turns use (a new worktree once it exists): the turn goes out once both are known.
    void this.host
      .refreshModels()
      .catch(() => undefined)
      .then(() => this.host.prepareCheckout(sessionId))
      .then(
        (checkout) => this.send(blockId, { ...proposal, checkoutCwd: checkout || checkoutCwd }, previous?.proposal),
        (e) => {
          if (this.proposal(sessionId, blockId)?.status === "planning") this.put(blockId, { ...proposal, status: "invalid", error: message(e) });
        },
      );
    return true;
  }

  private send(blockId: string, start: OrchestrationProposal, previous: OrchestrationProposal | undefined): void {
    const { leadId: sessionId, checkoutCwd, request } = start;
    if (this.proposal(sessionId, blockId)?.status !== "planning") return;
    let planning: OrchestrationProposal = { ...start, settings: { ...this.defaultSettings(), maxWorkers: start.settings.maxWorkers } };
    const kept = previous?.response;
    const prompt = kept ? repairPrompt(checkoutCwd, planning.settings, request, previous?.error, kept) : planningPrompt(checkoutCwd, planning.settings, request);
    const finish = (p: OrchestrationProposal) => {
      planning = p;
      this.put(blockId, p);
    };
    const invalid = (error: string, response: string): OrchestrationProposal => ({ ...planning, status: "invalid", error, response: response.slice(-MAX_RESPONSE) });
    const accepted = this.host.submit(sessionId, `/orchestrator ${request}`, prompt, (outcome) => {
      try {
        if (outcome.status !== "completed") return finish(invalid(outcome.error || NOT_FINISHED, outcome.text));
        const parsed = parseProposal(outcome.text, planning.settings, checkoutCwd);
        const still = this.proposal(sessionId, blockId)?.status === "planning" && !this.host.session(sessionId)?.busy;
        if (parsed.status === "invalid" && still && !this.host.providerNotice(outcome.text)) {
          const repair = repairPrompt(checkoutCwd, planning.settings, request, parsed.error, outcome.text);
          const sent = this.host.submit(sessionId, "", repair, (second) => {
            if (second.status !== "completed") return finish(invalid(second.error || NOT_REPAIRED, second.text || outcome.text));
            finish(this.applied(planning, parseProposal(second.text, planning.settings, checkoutCwd)));
          });
          if (!sent) finish(this.applied(planning, parsed));
          return;
        }
        finish(this.applied(planning, parsed));
      } catch (e) {
        finish(invalid(message(e), outcome.text));
      }
    });
    if (!accepted) return finish(invalid(NOT_FINISHED, ""));
    // The card follows the request it answers.
    this.host.putBlock(sessionId, this.block(blockId, planning), true);
    this.tell();
  }

  private applied(p: OrchestrationProposal, parsed: ReturnType<typeof parseProposal>): OrchestrationProposal {
    if (parsed.status === "ready") {
      const { error: _e, response: _r, ...rest } = p;
      return { ...rest, status: "ready", title: parsed.title!, summary: parsed.summary!, tasks: parsed.tasks! };
    }
    return { ...p, status: "invalid", error: parsed.error, response: parsed.response };
  }

  /** Whether the card can still be changed and confirmed. */
  editable(leadId: string, blockId: string): boolean {
    const p = this.proposal(leadId, blockId);
    const s = this.host.session(leadId);
    const run = this.orchestrator.run(leadId);
    return !!p && !!s && p.status === "ready" && run?.proposalId !== blockId && !this.confirming.has(leadId) && !s.busy;
  }

  /** New parallel workers and tasks for a ready card. */
  update(leadId: string, blockId: string, change: { maxWorkers?: number; tasks?: Assignment[] }): void {
    const p = this.proposal(leadId, blockId);
    try {
      if (!p || !this.editable(leadId, blockId)) throw new Error(PROPOSAL_NOT_READY);
      const settings = validateSettings({ maxWorkers: change.maxWorkers ?? p.settings.maxWorkers, choices: p.settings.choices });
      const tasks = change.tasks ?? p.tasks;
      this.put(blockId, { ...p, settings, tasks });
      this.setError(blockId, undefined);
    } catch (e) {
      this.setError(blockId, message(e));
    }
  }

  /** Confirms the card: the run starts with exactly its tasks. */
  async confirm(leadId: string, blockId: string): Promise<void> {
    if (this.confirming.has(leadId)) return;
    this.confirming.add(leadId);
    this.setError(blockId, undefined);
    let started: OrchestrationProposal | undefined;
    try {
      await this.orchestrator.hydrate(leadId);
      const s = this.host.session(leadId);
      const p = this.proposal(leadId, blockId);
      if (!s || !p || s.busy || p.status !== "ready") throw new Error(PROPOSAL_NOT_READY);
      if (s.harness !== p.author.harness || (s.model ?? "") !== p.author.model) throw new Error(LEAD_MODEL_CHANGED);
      started = { ...p, status: "starting" };
      this.put(blockId, started);
      await this.host.save(leadId);
      await this.orchestrator.startApproved(leadId, blockId, { ...p });
      this.put(blockId, { ...(this.proposal(leadId, blockId) ?? started), status: "approved" });
    } catch (e) {
      const now = this.proposal(leadId, blockId);
      if (started && now) this.put(blockId, { ...now, status: "ready" });
      this.setError(blockId, message(e));
    } finally {
      this.confirming.delete(leadId);
      this.tell();
    }
  }

  /** Sends the card's request again as a new planning turn. */
  retry(leadId: string, blockId: string): void {
    const p = this.proposal(leadId, blockId);
    const s = this.host.session(leadId);
    if (!p || !s || s.busy) return;
    const run = this.orchestrator.run(leadId);
    if (run?.proposalId === blockId && isLive(run)) return;
    this.plan(leadId, p.request, { blockId, proposal: p });
  }
}
