// One-shot text runs of an agent tool: a private instance answers one prompt
// and stops again. Each tool's generator does the talking; this module holds
// what they share (the run request, one run at a time, the wait for the
// answer with its time-out and cancel) and the adapter methods every
// generator gets: isolated text prompts, helper prompts and the texts the
// program writes for the user (commit messages, pull-request texts, branch
// names, session titles).
import {
  branchNamePrompt,
  COMMIT_SCHEMA,
  commitMessagePrompt,
  commitMessageText,
  HelperFailedError,
  normaliseBranchName,
  parseCommitAnswer,
  parsePullRequestAnswer,
  parseSessionTitle,
  PULL_REQUEST_SCHEMA,
  pullRequestPrompt,
  SESSION_TITLE_SCHEMA,
  sessionTitlePrompt,
  type PullRequestText,
  type SessionTitle,
} from "../aiHelper/texts";
import { runHelper, type HelperResult } from "../aiHelper/runner";
import { nativeModel, TurnQueue } from "../harness/adapterKit";
import { errorMessage } from "../harness/errors";
import { obj, str } from "../harness/pick";
import type { Attachment, EventSink, HarnessAdapter, TextPromptRequest } from "../harness/types";
import { modelsFor } from "../models/registry";

export const TEXT_RUN_CANCELLED = "By-the-way request cancelled";

export interface TextRunRequest {
  cwd: string;
  prompt: string;
  model?: string;
  modelSettings?: Record<string, string | undefined>;
  providerAccountId?: string;
  timeoutMs?: number;
  signal?: AbortSignal;
  onEvent?: EventSink;
  attachments?: Attachment[];
  outputSchema?: unknown;
  intent?: string;
  /** The prompt must not use tools: any attempt fails the run. */
  helperOnly?: boolean;
  ephemeral?: boolean;
  threadId?: string;
  codexStore?: string;
}

export interface TextGenerator {
  run(request: TextRunRequest): Promise<string>;
  /** Starts an instance for a folder ahead of time; errors are swallowed. */
  warmup(cwd: string): Promise<void>;
  /** Stops the instance; another harness session id given is stopped too. */
  stop(otherSessionId?: string): Promise<void>;
}

/** Runs and warm-ups of one generator, strictly one after another. */
export class TextRunLine {
  private queue = new TurnQueue();
  run<T>(work: () => Promise<T>): Promise<T> {
    return this.queue.run("text", work);
  }
}

/**
 * The tool's own model id for a text run: the given model, else the first
 * catalogue model whose id holds `fragment`, else `fallback`. A model given
 * but empty is an error (`emptyMessage`) where the tool names one.
 */
export function textRunModel(harness: string, given: string | undefined, fragment: string, fallback: string, emptyMessage?: string): string {
  if (given !== undefined) {
    const native = nativeModel(given.trim(), harness);
    if (native) return native;
    if (emptyMessage) throw new Error(emptyMessage);
  }
  const hit = modelsFor(harness).find((m) => m.id.includes(fragment));
  return (hit && (nativeModel(hit.id, harness) ?? "")) || fallback;
}

/**
 * A generator that keeps at most one live instance of its tool: runs and
 * warm-ups wait for each other, and every run stops the instance when it
 * ends, successfully or not.
 */
export abstract class OneInstanceGenerator<I> implements TextGenerator {
  private line = new TextRunLine();
  protected live?: I;

  run(request: TextRunRequest): Promise<string> {
    return this.line.run(async () => {
      try {
        return await this.answer(request);
      } finally {
        await this.stop();
      }
    });
  }

  warmup(cwd: string): Promise<void> {
    if (!warmupFolder(cwd)) return Promise.resolve();
    return this.line.run(() => this.ensure(this.warmupRequest(cwd)).then(() => undefined)).catch(() => undefined);
  }

  async stop(): Promise<void> {
    const live = this.live;
    this.live = undefined;
    if (live) await this.close(live);
  }

  /** The live instance for this request: the running one when it fits, else a new one. */
  protected abstract ensure(request: TextRunRequest): Promise<I>;
  /** Sends the prompt to the instance and waits for its answer. */
  protected abstract answer(request: TextRunRequest): Promise<string>;
  protected abstract close(live: I): Promise<void>;
  protected warmupRequest(cwd: string): TextRunRequest {
    return { cwd, prompt: "" };
  }
}

/** Whether a warm-up folder is worth starting an instance for. */
export function warmupFolder(cwd: string | undefined): boolean {
  const c = (cwd ?? "").trim();
  return c !== "" && c !== "~";
}

/**
 * The answer of one run: settled once by the tool's lines, by its exit, by the
 * time-out or by the caller's abort (after asking the tool to cancel).
 */
export class TextAnswer {
  output = "";
  private settled = false;
  private resolveFn!: (text: string) => void;
  private rejectFn!: (error: Error) => void;
  readonly promise: Promise<string>;
  private timer?: ReturnType<typeof setTimeout>;
  private detach?: () => void;

  constructor(options: { timeoutMs: number; timeoutMessage: string; signal?: AbortSignal; onAbort?: () => void }) {
    this.promise = new Promise<string>((resolve, reject) => {
      this.resolveFn = resolve;
      this.rejectFn = reject;
    });
    this.promise.catch(() => undefined);
    if (options.timeoutMs > 0) this.timer = setTimeout(() => this.fail(new Error(options.timeoutMessage)), options.timeoutMs);
    const signal = options.signal;
    if (signal) {
      const onAbort = () => {
        try {
          options.onAbort?.();
        } catch {
          /* the cancel request is best effort */
        }
        this.fail(new Error(TEXT_RUN_CANCELLED));
      };
      if (signal.aborted) onAbort();
      else {
        signal.addEventListener("abort", onAbort, { once: true });
        this.detach = () => signal.removeEventListener("abort", onAbort);
      }
    }
  }

  get open(): boolean {
    return !this.settled;
  }

  done(text: string): void {
    if (this.finish()) this.resolveFn(text);
  }

  fail(error: unknown): void {
    if (this.finish()) this.rejectFn(error instanceof Error ? error : new Error(errorMessage(error)));
  }

  private finish(): boolean {
    if (this.settled) return false;
    this.settled = true;
    if (this.timer) clearTimeout(this.timer);
    this.detach?.();
    return true;
  }
}

/** The run request of an isolated text prompt as the harness client hands it over. */
export function textRunOf(request: TextPromptRequest): TextRunRequest {
  const r = request as TextPromptRequest & Partial<TextRunRequest> & { accountId?: string };
  return {
    cwd: str(r.cwd),
    prompt: typeof r.prompt === "string" ? r.prompt : r.text,
    model: r.model,
    modelSettings: r.modelSettings,
    providerAccountId: r.providerAccountId ?? r.accountId,
    timeoutMs: r.timeoutMs,
    signal: r.signal,
    onEvent: r.onEvent,
    attachments: r.attachments,
    outputSchema: r.outputSchema,
    intent: r.intent,
    helperOnly: r.helperOnly,
    ephemeral: r.ephemeral,
    threadId: r.threadId,
    codexStore: r.codexStore,
  };
}

/** A helper prompt: { cwd, prompt, timeoutMs, accountId, model, outputSchema, signal }. */
export interface HelperPromptRequest {
  cwd: string;
  prompt: string;
  timeoutMs?: number;
  accountId?: string;
  providerAccountId?: string;
  model?: string;
  outputSchema?: unknown;
  signal?: AbortSignal;
}

const COMMIT_EXPECTED = 'JSON {"subject": string, "body": string}';
const PULL_REQUEST_EXPECTED = 'JSON {"title": string, "body": string}';
const BRANCH_EXPECTED = 'JSON {"branch": string}';
const TITLE_EXPECTED = 'JSON {"title": string, "workItem": null | {"kind": "issue" | "pr", "number": integer}}';

type TextMethods = Required<
  Pick<
    HarnessAdapter,
    "runTextPrompt" | "stopTextPrompt" | "warmupText" | "runHelperPrompt" | "generateTitle" | "generateCommitMessage" | "generatePrContent" | "generateBranchName"
  >
>;

/**
 * The adapter methods of a tool with a text generator. Helper prompts are
 * helper-only, ephemeral runs; the user texts go through the helper runner
 * (one repair request for an unusable reply) with this tool as the target.
 */
export function textRunMethods(harness: string, generator: TextGenerator): TextMethods {
  const helperPrompt = (r: HelperPromptRequest): Promise<string> =>
    generator.run({
      cwd: r.cwd,
      prompt: r.prompt,
      timeoutMs: r.timeoutMs,
      providerAccountId: r.accountId ?? r.providerAccountId,
      model: r.model,
      outputSchema: harness === "codex" ? r.outputSchema : undefined,
      signal: r.signal,
      helperOnly: true,
      ephemeral: true,
    });

  const ask = <T>(o: {
    cwd: string;
    prompt: string;
    schema: unknown;
    parse: (reply: string) => T | undefined | null;
    expected: string;
    perCallMs: number;
    deadlineMs: number;
    account?: string;
    model?: string;
    signal?: AbortSignal;
  }): Promise<HelperResult<T>> =>
    runHelper({
      targets: [{ provider: harness, accountId: o.account, model: o.model }],
      prompt: o.prompt,
      outputSchema: o.schema,
      parse: o.parse,
      expected: o.expected,
      timeoutMs: o.perCallMs,
      deadlineMs: o.deadlineMs,
      signal: o.signal,
      isAvailable: () => true,
      run: (target, prompt, options) =>
        helperPrompt({ cwd: o.cwd, prompt, timeoutMs: options.timeoutMs, accountId: target.accountId, model: target.model, outputSchema: options.outputSchema, signal: o.signal }),
    });

  const field = (request: unknown, name: string): string => str(obj(request)?.[name]);
  const account = (request: unknown) => field(request, "providerAccountId") || field(request, "accountId") || undefined;
  const model = (request: unknown) => field(request, "model") || undefined;

  return {
    runTextPrompt: (request) => generator.run(textRunOf(request)),
    stopTextPrompt: () => {
      void generator.stop().catch(() => undefined);
    },
    warmupText: async (request) => {
      const cwd = typeof request === "string" ? request : field(request, "cwd");
      await generator.warmup(cwd).catch(() => undefined);
    },
    runHelperPrompt: (request) => helperPrompt(request as HelperPromptRequest),

    // { cwd, branch, summary, patch } → the commit message; a failure throws HelperFailedError.
    generateCommitMessage: async (request, signal) => {
      const r = obj(request) ?? {};
      const result = await ask({
        cwd: field(r, "cwd"),
        prompt: commitMessagePrompt({ branch: field(r, "branch") || null, stagedSummary: field(r, "summary"), stagedPatch: field(r, "patch") }),
        schema: COMMIT_SCHEMA,
        parse: parseCommitAnswer,
        expected: COMMIT_EXPECTED,
        perCallMs: 90_000,
        deadlineMs: 180_000,
        account: account(r),
        model: model(r),
        signal: signal ?? (r.signal as AbortSignal | undefined),
      });
      if (!result.ok) throw new HelperFailedError("commit", result);
      return commitMessageText(result.value);
    },

    // { cwd, base, head, commitSummary, diffSummary, diffPatch } → { title, body }, or nothing.
    generatePrContent: async (request): Promise<PullRequestText | null> => {
      const r = obj(request) ?? {};
      const result = await ask({
        cwd: field(r, "cwd"),
        prompt: pullRequestPrompt({
          baseBranch: field(r, "base"),
          headBranch: field(r, "head"),
          commitSummary: field(r, "commitSummary"),
          diffSummary: field(r, "diffSummary"),
          diffPatch: field(r, "diffPatch"),
        }),
        schema: PULL_REQUEST_SCHEMA,
        parse: parsePullRequestAnswer,
        expected: PULL_REQUEST_EXPECTED,
        perCallMs: 90_000,
        deadlineMs: 180_000,
        account: account(r),
        model: model(r),
        signal: r.signal as AbortSignal | undefined,
      });
      return result.ok ? result.value : null;
    },

    // { cwd, message } → a branch name, or nothing.
    generateBranchName: async (request): Promise<string | null> => {
      const r = obj(request) ?? {};
      const result = await ask({
        cwd: field(r, "cwd"),
        prompt: branchNamePrompt(field(r, "message")),
        schema: undefined,
        parse: normaliseBranchName,
        expected: BRANCH_EXPECTED,
        perCallMs: 45_000,
        deadlineMs: 60_000,
        account: account(r),
        model: model(r),
        signal: r.signal as AbortSignal | undefined,
      });
      return result.ok ? result.value : null;
    },

    // { sessionId, cwd, message, providerAccountId } → { title, workItem }, or nothing.
    generateTitle: async (request): Promise<SessionTitle | null> => {
      const r = obj(request) ?? {};
      const message = field(r, "message");
      const result = await ask({
        cwd: field(r, "cwd"),
        prompt: sessionTitlePrompt(message),
        schema: SESSION_TITLE_SCHEMA,
        parse: (reply) => parseSessionTitle(reply, message),
        expected: TITLE_EXPECTED,
        perCallMs: 45_000,
        deadlineMs: 60_000,
        account: account(r),
        signal: r.signal as AbortSignal | undefined,
      });
      return result.ok ? result.value : null;
    },
  };
}

/** The adapter with its tool's text runs attached. */
export function withTextRuns<A extends HarnessAdapter>(adapter: A, generator: TextGenerator): A & TextMethods {
  return Object.assign(adapter, textRunMethods(adapter.id, generator));
}
