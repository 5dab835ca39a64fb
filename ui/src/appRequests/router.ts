// The window's side of the control endpoint: each "orvex-control-request"
// goes to the orchestration port ("control") or to the app actions ("app"),
// which only sessions with app access may use. Repeated request ids are
// answered from a ledger of the last 256 requests, so a retry gets the first
// result without the action running again.

import type { Session } from "../workspace";
import { operatorAccessOn } from "../turns";

export interface ControlRequest {
  id: string;
  namespace: string;
  sessionId: string;
  requestId: string;
  action: string;
  input: unknown;
}

/** What handles "control" requests: orchestration fills it; until then no run is found. */
export interface ControlPort {
  handle(sessionId: string, requestId: string, action: string, input: unknown): Promise<unknown>;
  /** Whether a run led by the session is held. */
  leadsRun(sessionId: string): boolean;
}

export const NO_RUN = "No orchestration run was found for this lead";
export const NO_APP_ACCESS = "This session cannot use the Orvex app CLI";
export const LEDGER_KEYS = 256;

export interface RouterHost {
  session(id: string): Session | undefined;
  isOrvo(id: string): boolean;
  /** A chat whose every turn runs with app access of its own (an Activity Ask chat or a Whiteboard sheet chat). */
  appChat?(id: string): boolean;
  revoking(id: string): boolean;
  run(session: Session, requestId: string, action: string, input: unknown): Promise<unknown>;
  reply(id: string, response: unknown): Promise<unknown>;
  /** The orchestration port as it is now. */
  control(): ControlPort;
}

/** One window's router with its ledger. */
export function createControlRouter(host: RouterHost) {
  const ledger = new Map<string, { signature: string; promise: Promise<unknown> }>();

  function mayUseApp(s: Session | undefined): s is Session {
    if (!s) return false;
    if (!host.isOrvo(s.id) && !host.appChat?.(s.id) && !operatorAccessOn(s.blocks as never)) return false;
    return !host.revoking(s.id) && !s.inboxAsk && !s.orchestrationLeadId && !host.control().leadsRun(s.id);
  }

  function appOutcome(p: ControlRequest): Promise<unknown> {
    const s = host.session(p.sessionId);
    if (!mayUseApp(s)) return Promise.reject(new Error(NO_APP_ACCESS));
    const key = `${s.id}:${p.requestId}`;
    const signature = JSON.stringify([p.action, p.input ?? null]);
    const known = ledger.get(key);
    if (known) return known.signature === signature ? known.promise : Promise.reject(new Error("Request ID was already used with different input"));
    const promise = host.run(s, p.requestId, p.action, p.input);
    const entry = { signature, promise };
    ledger.set(key, entry);
    promise.catch(() => {
      if (ledger.get(key) === entry) ledger.delete(key);
    });
    while (ledger.size > LEDGER_KEYS) ledger.delete(ledger.keys().next().value as string);
    return promise;
  }

  function outcome(p: ControlRequest): Promise<unknown> {
    if (p.namespace === "control") {
      try {
        return Promise.resolve(host.control().handle(p.sessionId, p.requestId, p.action, p.input));
      } catch (e) {
        return Promise.reject(e);
      }
    }
    if (p.namespace !== "app") return Promise.reject(new Error("Unknown CLI namespace"));
    try {
      return appOutcome(p);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  /** Handles one request and replies to the core. */
  async function handle(p: ControlRequest): Promise<void> {
    let response: unknown;
    try {
      response = { ok: true, result: (await outcome(p)) ?? null };
    } catch (e) {
      response = { ok: false, error: e instanceof Error ? e.message : String(e) };
    }
    try {
      await host.reply(p.id, response);
    } catch (e) {
      console.error("Orvex could not answer a control request:", e);
    }
  }

  return { handle, ledgerSize: () => ledger.size };
}
