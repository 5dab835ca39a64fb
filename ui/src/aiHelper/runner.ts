// The AI-helper runner: one helper prompt under a time budget, with failures
// classified, one repair request for an unusable reply, and a second target.

import { errorMessage, HelperToolAttemptError, HelperUnavailableError } from "../harness/errors";
import { harnessAvailable } from "../harness/modelRegistry";
import type { ProviderTarget } from "../lib/preferences";

export type HelperTarget = Pick<ProviderTarget, "accountId" | "model"> & { provider: string };

export type HelperFailureKind = "auth" | "tool-attempt" | "cancelled" | "timeout" | "invalid" | "unavailable" | "failed";
type CallKind = HelperFailureKind | "schema-rejected";

export interface HelperCallOptions {
  timeoutMs: number;
  outputSchema?: unknown;
}

export interface HelperRequest<T> {
  targets: [HelperTarget | null | undefined, (HelperTarget | null)?];
  prompt: string;
  outputSchema?: unknown;
  parse: (reply: string) => T | undefined | null;
  /** A short phrase naming the wanted reply, such as "a JSON object". */
  expected: string;
  timeoutMs: number;
  deadlineMs: number;
  isAvailable: (target: HelperTarget) => boolean;
  run: (target: HelperTarget, prompt: string, options: HelperCallOptions) => Promise<string>;
  signal?: AbortSignal;
  now?: () => number;
}

export type HelperResult<T> =
  | { ok: true; value: T; target: HelperTarget; calls: number }
  | { ok: false; kind: HelperFailureKind; target: HelperTarget | null; message: string; calls: number };

/** What a user reads after a target's display name when it failed. */
export const HELPER_FAILURE_REASONS: Record<HelperFailureKind, string> = {
  auth: "needs sign-in",
  "tool-attempt": "tried a tool",
  cancelled: "was cancelled",
  timeout: "took too long",
  invalid: "gave an unusable reply",
  unavailable: "is not available",
  failed: "failed",
};

export const MIN_CALL_BUDGET_MS = 5_000;
export const REPAIR_REPLY_LIMIT = 2_000;

const AUTH = /\b(401|403)\b|unauthori[sz]ed|not (logged|signed) in|log ?in required|authenticat|invalid api key|credential|expired token|permission denied/i;
const SCHEMA = /output_?schema|json schema|response_format/i;
const TIMEOUT = /timed out|timeout/i;

export function classifyHelperError(error: unknown): CallKind {
  const message = errorMessage(error);
  if (error instanceof HelperToolAttemptError || (error as Error)?.name === "HelperToolAttemptError") return "tool-attempt";
  if (message.startsWith("AI helper tried to use a tool")) return "tool-attempt";
  if (error instanceof HelperUnavailableError || (error as Error)?.name === "HelperUnavailableError") return "unavailable";
  if (AUTH.test(message)) return "auth";
  if (SCHEMA.test(message)) return "schema-rejected";
  if (TIMEOUT.test(message)) return "timeout";
  return "failed";
}

export function repairPrompt(prompt: string, reply: string, expected: string): string {
  return [
    prompt,
    "",
    `Your previous reply could not be used because it was not valid ${expected}.`,
    "Previous reply (truncated):",
    reply.trim().slice(0, REPAIR_REPLY_LIMIT),
    "",
    `Reply again with only ${expected}. No prose, no code fences.`,
  ].join("\n");
}

/** The targets that have accounts; the others only ever run on their own configuration. */
const ACCOUNT_TOOLS = new Set(["claude", "codex", "devin"]);

/** A target is available when its tool was found and any account it names exists. */
export function isHelperAvailable(target: HelperTarget, accountExists: (provider: string, accountId: string) => boolean): boolean {
  if (!harnessAvailable(target.provider)) return false;
  if (!target.accountId || target.accountId === "default") return true;
  return ACCOUNT_TOOLS.has(target.provider) && accountExists(target.provider, target.accountId);
}

const INVALID = "The reply was not usable.";
const UNAVAILABLE = "The AI helper is unavailable.";

type Failure = { kind: HelperFailureKind; message: string; target: HelperTarget | null };
// A call either answers or fails; `final` failures end the whole run.
type Called = { reply: string } | { failure: Failure; raw: CallKind; final: boolean };

export async function runHelper<T>(request: HelperRequest<T>): Promise<HelperResult<T>> {
  const now = request.now ?? Date.now;
  const started = now();
  const [first, second] = request.targets;
  let calls = 0;
  if (!first) return { ok: false, kind: "unavailable", target: null, message: "No AI helper is configured.", calls };

  const fail = (f: Failure): HelperResult<T> => ({ ok: false, ...f, calls });
  const cancelled = (target: HelperTarget): Called | null =>
    request.signal?.aborted ? { failure: { kind: "cancelled", message: "Cancelled.", target }, raw: "cancelled", final: true } : null;

  const call = async (target: HelperTarget, prompt: string, schema: unknown): Promise<Called> => {
    const before = cancelled(target);
    if (before) return before;
    const left = request.deadlineMs - (now() - started);
    if (left < MIN_CALL_BUDGET_MS) {
      return { failure: { kind: "timeout", message: "The AI helper ran out of time.", target }, raw: "timeout", final: true };
    }
    calls += 1;
    try {
      const reply = await request.run(target, prompt, {
        timeoutMs: Math.min(request.timeoutMs, left),
        ...(schema === undefined ? {} : { outputSchema: schema }),
      });
      return cancelled(target) ?? { reply };
    } catch (error) {
      const after = cancelled(target);
      if (after) return after;
      const raw = classifyHelperError(error);
      const kind = raw === "schema-rejected" ? "failed" : raw;
      return { failure: { kind, message: errorMessage(error), target }, raw, final: raw === "auth" || raw === "tool-attempt" };
    }
  };

  const usable = (reply: string): { value: T } | null => {
    const value = request.parse(reply);
    return value === undefined || value === null ? null : { value };
  };
  const invalid = (target: HelperTarget): Failure => ({ kind: "invalid", message: INVALID, target });

  let remembered: Failure = { kind: "unavailable", message: UNAVAILABLE, target: first };
  if (request.isAvailable(first)) {
    let out = await call(first, request.prompt, request.outputSchema);
    if ("failure" in out && out.raw === "schema-rejected") {
      out = await call(first, request.prompt, undefined);
    } else if ("reply" in out && !usable(out.reply)) {
      out = await call(first, repairPrompt(request.prompt, out.reply, request.expected), undefined);
    }
    if ("failure" in out) {
      if (out.final) return fail(out.failure);
      remembered = out.failure;
    } else {
      const value = usable(out.reply);
      if (value) return { ok: true, value: value.value, target: first, calls };
      remembered = invalid(first);
    }
  }

  if (!second || !request.isAvailable(second)) return fail(remembered);
  const out = await call(second, request.prompt, request.outputSchema);
  if ("failure" in out) return fail(out.failure);
  const value = usable(out.reply);
  return value ? { ok: true, value: value.value, target: second, calls } : fail(invalid(second));
}
