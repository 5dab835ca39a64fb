// What the second-generation OpenCode server did with the inputs a chat sent
// it. Prompts and compactions go into the session's inbox and come back with
// an id; the server then reports the input delivered, a compaction started
// and ended or failed, and an execution's end (carried by the event's
// `execution`) that settles every input delivered before it. A turn, or a
// compaction, waits for the outcome of its own input.

import { setBounded } from "../../harness/bounded";
import { obj, str, type Obj } from "../../harness/pick";
import { openCodeErrorText } from "./openCodeClient";

export type InboxOutcome = { status: "succeeded" } | { status: "interrupted" } | { status: "failed"; error: string };

const KEPT_OUTCOMES = 512;

// The input an inbox event names.
function inputOf(p: Obj): string {
  return str(p.inputID) || str(p.inputId) || str(obj(p.input)?.id) || str(p.id);
}

// A failure may also name its error as plain text.
function errorText(p: Obj, fallback: string): string {
  return typeof p.error === "string" && p.error ? p.error : openCodeErrorText(p, fallback);
}

export class OpenCodeInboxTracker {
  /** Whether the server reports deliveries at all (older builds do not). */
  reportsDeliveries = false;
  private delivered: string[] = [];
  private compaction?: string;
  private outcomes = new Map<string, InboxOutcome>();
  private waiters = new Map<string, (outcome: InboxOutcome) => void>();

  /** Takes one event of the chat's own session. */
  observe(type: string, p: Obj): void {
    switch (type) {
      case "session.inbox.delivered": {
        const id = inputOf(p);
        if (!id) return;
        this.reportsDeliveries = true;
        if (!this.delivered.includes(id) && !this.outcomes.has(id)) this.delivered.push(id);
        return;
      }
      case "session.compaction.started":
        this.compaction = inputOf(p) || this.compaction;
        return;
      case "session.compaction.ended":
      case "session.compaction.failed": {
        const id = inputOf(p) || this.compaction;
        if (!id) return;
        this.settle(id, type.endsWith(".ended") ? { status: "succeeded" } : { status: "failed", error: errorText(p, "OpenCode compaction failed.") });
        if (id === this.compaction) this.compaction = undefined;
        return;
      }
    }
    const execution = str(p.execution);
    if (!execution) return;
    const outcome: InboxOutcome =
      execution === "failed" ? { status: "failed", error: errorText(p, "OpenCode session failed.") } : execution === "interrupted" ? { status: "interrupted" } : { status: "succeeded" };
    for (const id of this.delivered) if (!this.outcomes.has(id)) this.settle(id, outcome);
    this.delivered = [];
    this.compaction = undefined;
  }

  /**
   * The outcome of input `id`, once the server gives it; null when `limitMs`
   * passes first (an outcome that comes later changes nothing then).
   */
  outcome(id: string, limitMs?: number): Promise<InboxOutcome | null> {
    const known = this.outcomes.get(id);
    if (known) return Promise.resolve(known);
    return new Promise((resolve) => {
      const timer = limitMs === undefined ? undefined : setTimeout(() => {
        if (this.waiters.get(id) !== done) return;
        this.waiters.delete(id);
        resolve(null);
      }, limitMs);
      const done = (o: InboxOutcome) => {
        if (timer !== undefined) clearTimeout(timer);
        resolve(o);
      };
      this.waiters.set(id, done);
    });
  }

  /** Forgets a waiting input (its turn was stopped some other way). */
  forget(id: string): void {
    this.waiters.delete(id);
  }

  private settle(id: string, outcome: InboxOutcome): void {
    if (this.outcomes.has(id)) return;
    setBounded(this.outcomes, id, outcome, KEPT_OUTCOMES);
    const waiter = this.waiters.get(id);
    if (!waiter) return;
    this.waiters.delete(id);
    waiter(outcome);
  }
}
