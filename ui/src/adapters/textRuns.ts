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
  fallbackPullRequestDraft,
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
import { invoke } from "../bridge/core";
import { nativeModel, newUuid, TurnQueue } from "../harness/adapterKit";
import { errorMessage, HelperToolAttemptError, HelperUnavailableError } from "../harness/errors";
import { obj, str, type Obj } from "../harness/pick";
import { gitRangeContext, gitStagedContext } from "../harness/gitContext";
import { harnessLabel, type Attachment, type EventSink, type HarnessAdapter, type HarnessEvent, type TextPromptRequest } from "../harness/types";
import { modelsFor } from "../harness/modelRegistry";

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

type TextMethods = Required<
  Pick<
    HarnessAdapter,
    "runTextPrompt" | "stopTextPrompt" | "warmupText" | "runHelperPrompt" | "generateTitle" | "generateCommitMessage" | "generatePrContent" | "generateBranchName"
  >
>;

/** How a tool's wrappers run: whether its texts are helper-only and how long a commit, pull-request or branch run may take. */
export interface TextWrapperOptions {
  helperOnly: boolean;
  textTimeoutMs: number;
  /** Whether the chat's account goes with a title run (the other texts never take one). */
  titleAccount: boolean;
}

const TITLE_TIMEOUT_MS = 45_000;

export const TEXT_WRAPPERS: Record<string, TextWrapperOptions> = {
  cursor: { helperOnly: false, textTimeoutMs: 60_000, titleAccount: false },
  codex: { helperOnly: true, textTimeoutMs: 90_000, titleAccount: true },
  opencode: { helperOnly: true, textTimeoutMs: 90_000, titleAccount: false },
  claude: { helperOnly: true, textTimeoutMs: 90_000, titleAccount: true },
  grok: { helperOnly: false, textTimeoutMs: 60_000, titleAccount: false },
};
const DEFAULT_WRAPPER: TextWrapperOptions = { helperOnly: true, textTimeoutMs: 90_000, titleAccount: false };

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

function checkAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw new Error(TEXT_RUN_CANCELLED);
}

/**
 * The adapter methods of a tool with a text generator: isolated prompts,
 * helper prompts (helper-only and ephemeral), and the title, commit,
 * pull-request and branch texts, each one run of the generator whose answer
 * is parsed. Commit and pull-request runs read the staged changes or the
 * branch range themselves when the caller did not pass them.
 */
export function textRunMethods(harness: string, generator: TextGenerator, options: TextWrapperOptions = TEXT_WRAPPERS[harness] ?? DEFAULT_WRAPPER): TextMethods {
  const label = harnessLabel(harness);
  const field = (request: unknown, name: string): string => str(obj(request)?.[name]);
  const textRun = (request: Obj, prompt: string, extra: Partial<TextRunRequest> = {}) =>
    generator.run({
      cwd: field(request, "cwd"),
      prompt,
      model: field(request, "model") || undefined,
      timeoutMs: options.textTimeoutMs,
      helperOnly: options.helperOnly,
      ephemeral: true,
      signal: request.signal as AbortSignal | undefined,
      ...extra,
    });

  return {
    runTextPrompt: (request) => generator.run(textRunOf(request)),
    stopTextPrompt: () => {
      void generator.stop().catch(() => undefined);
    },
    warmupText: async (request) => {
      const cwd = typeof request === "string" ? request : field(request, "cwd");
      await generator.warmup(cwd).catch(() => undefined);
    },
    runHelperPrompt: (request) => {
      const r = request as HelperPromptRequest;
      return generator.run({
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
    },

    // { cwd, branch?, summary?, patch? } → the commit message.
    generateCommitMessage: async (request, signal) => {
      const r: Obj = { ...(obj(request) ?? {}), ...(signal ? { signal } : {}) };
      const abort = r.signal as AbortSignal | undefined;
      checkAborted(abort);
      const staged = typeof r.patch === "string" ? r : ((obj(await gitStagedContext(field(r, "cwd"))) ?? {}) as Obj);
      checkAborted(abort);
      const prompt = commitMessagePrompt({ branch: field(staged, "branch") || null, stagedSummary: field(staged, "summary"), stagedPatch: field(staged, "patch") });
      let reply: string;
      try {
        reply = await textRun(r, prompt, harness === "codex" ? { outputSchema: COMMIT_SCHEMA } : {});
      } catch (error) {
        if (/returned empty output\.$/.test(errorMessage(error))) throw new Error(`Could not generate a commit message. ${label} returned no text.`);
        throw error;
      }
      const parsed = parseCommitAnswer(reply);
      if (!parsed) throw new Error(`Could not generate a commit message. Model replied: ${collapse(reply).slice(0, 240)}`);
      return commitMessageText(parsed);
    },

    // { cwd, base?, head?, commitSummary?, diffSummary?, diffPatch? } → { title, body, base, head };
    // a failed run or an unusable answer gives the draft built from the range.
    generatePrContent: async (request): Promise<(PullRequestText & { base: string; head: string }) | null> => {
      const r = obj(request) ?? {};
      const range = typeof r.diffPatch === "string" ? r : ((obj(await gitRangeContext(field(r, "cwd"))) ?? {}) as Obj);
      const prompt = pullRequestPrompt({
        baseBranch: field(range, "base"),
        headBranch: field(range, "head"),
        commitSummary: field(range, "commitSummary"),
        diffSummary: field(range, "diffSummary"),
        diffPatch: field(range, "diffPatch"),
      });
      const where = { base: field(range, "base"), head: field(range, "head") };
      try {
        const parsed = parsePullRequestAnswer(await textRun(r, prompt, harness === "codex" ? { outputSchema: PULL_REQUEST_SCHEMA } : {}));
        if (parsed) return { ...parsed, ...where };
      } catch (error) {
        if ((r.signal as AbortSignal | undefined)?.aborted) return null;
        console.debug(`[orvex] ${harness} pull request text`, errorMessage(error));
      }
      return { ...fallbackPullRequestDraft({ commitSummary: field(range, "commitSummary"), head: where.head }), ...where };
    },

    // { cwd, message } → a branch name, or nothing.
    generateBranchName: async (request): Promise<string | null> => {
      const r = obj(request) ?? {};
      try {
        return normaliseBranchName(await textRun(r, branchNamePrompt(field(r, "message")))) ?? null;
      } catch {
        return null;
      }
    },

    // { sessionId, cwd, message, providerAccountId } → { title, workItem }, or nothing.
    generateTitle: async (request): Promise<SessionTitle | null> => {
      const r = obj(request) ?? {};
      const message = field(r, "message");
      try {
        const reply = await textRun(r, sessionTitlePrompt(message), {
          timeoutMs: TITLE_TIMEOUT_MS,
          providerAccountId: options.titleAccount ? field(r, "providerAccountId") || undefined : undefined,
          ...(harness === "codex" ? { outputSchema: SESSION_TITLE_SCHEMA } : {}),
        });
        return parseSessionTitle(reply, message) ?? null;
      } catch {
        return null;
      }
    },
  };
}

/** The adapter with its tool's text runs and titles only (no commit, pull-request or branch texts). */
export function withTitleRuns<A extends HarnessAdapter>(adapter: A, generator: TextGenerator): A & Pick<TextMethods, "runTextPrompt" | "stopTextPrompt" | "warmupText" | "generateTitle"> {
  const { runTextPrompt, stopTextPrompt, warmupText, generateTitle } = textRunMethods(adapter.id, generator, { helperOnly: false, textTimeoutMs: 45_000, titleAccount: false });
  return attachMissing(adapter, { runTextPrompt, stopTextPrompt, warmupText, generateTitle });
}

/** The adapter with its tool's text runs attached; a method the adapter has of its own stays. */
export function withTextRuns<A extends HarnessAdapter>(adapter: A, generator: TextGenerator): A & TextMethods {
  return attachMissing(adapter, textRunMethods(adapter.id, generator));
}

function attachMissing<A extends HarnessAdapter, M extends Partial<HarnessAdapter>>(adapter: A, methods: M): A & M {
  const target = adapter as unknown as Record<string, unknown>;
  for (const [name, method] of Object.entries(methods)) if (target[name] === undefined) target[name] = method;
  return adapter as A & M;
}

/** A tool whose helper prompts run as a throw-away chat of its own adapter in a helper folder. */
export interface SessionHelperTool {
  label: string;
  /** The core command that makes and names the helper folder. */
  folderCommand: "antigravity_helper_directory" | "command_code_helper_directory";
  sessionPrefix: string;
  intent?: string;
}

const DEFAULT_HELPER_TIMEOUT_MS = 45_000;

/**
 * `runHelperPrompt` of an adapter without a text generator: an ephemeral,
 * supervised chat in the tool's helper folder whose message text is the
 * answer. A tool start or an approval request ends it as a tool attempt; the
 * chat is always forgotten afterwards.
 */
export function withSessionHelper<A extends HarnessAdapter>(adapter: A, tool: SessionHelperTool): A & Required<Pick<HarnessAdapter, "runHelperPrompt">> {
  return attachMissing(adapter, { runHelperPrompt: sessionHelperPrompt(adapter, tool) });
}

function sessionHelperPrompt(adapter: HarnessAdapter, tool: SessionHelperTool): (request: unknown) => Promise<string> {
  return async (request) => {
    const r = request as HelperPromptRequest & { modelSettings?: Record<string, string | undefined> };
    let cwd: string;
    try {
      cwd = await invoke<string>(tool.folderCommand);
    } catch {
      throw new HelperUnavailableError(`${tool.label} helper folder is unavailable.`);
    }
    if (!cwd) throw new HelperUnavailableError(`${tool.label} helper folder is unavailable.`);
    const sessionId = `${tool.sessionPrefix}:${newUuid()}`;
    const answer = new TextAnswer({
      timeoutMs: r.timeoutMs ?? DEFAULT_HELPER_TIMEOUT_MS,
      timeoutMessage: `${tool.label} text generation timed out`,
      signal: r.signal,
      onAbort: () => void Promise.resolve(adapter.cancelTurn?.(sessionId)).catch(() => undefined),
    });
    const onEvent = (event: HarnessEvent) => {
      if (!answer.open) return;
      if (event.type === "message.delta") answer.output += str(event.text);
      else if (event.type === "tool.started" || event.type === "approval.requested") {
        answer.fail(new HelperToolAttemptError(adapter.id, str(event.toolName) || str(event.title) || str(event.kind) || "tool"));
        void Promise.resolve(adapter.cancelTurn?.(sessionId)).catch(() => undefined);
      } else if (event.type === "session.error") answer.fail(new Error(str(event.message) || `${tool.label} turn failed`));
    };
    adapter
      .sendTurn({
        sessionId,
        harness: adapter.id,
        cwd,
        text: r.prompt,
        model: r.model,
        modelSettings: r.modelSettings,
        runtimeMode: "supervised",
        intent: tool.intent,
        ephemeral: true,
        providerAccountId: r.accountId ?? r.providerAccountId,
        diagnosticPurpose: "AI-helper",
        onEvent,
      })
      .then(
        () => {
          const text = answer.output.trim();
          if (text) answer.done(text);
          else answer.fail(new Error(`${tool.label} returned empty output.`));
        },
        (error) => answer.fail(error),
      );
    try {
      return await answer.promise;
    } finally {
      await Promise.resolve(adapter.forgetSession?.(sessionId)).catch(() => undefined);
    }
  };
}
