// The short texts agents write for the user: commit messages, pull-request
// texts, branch names and session titles. Prompts, answer parsing and the
// choice of tool; the runner does the asking.

import { dispatchCommitMessage, dispatchHelperPrompt, dispatchPrContent, dispatchTitle } from "../harness/client";
import { harnessLabel } from "../harness/types";
import { harnessAvailable } from "../harness/modelRegistry";
import { prefs, type AiHelperSetting } from "../lib/preferences";
import {
  isHelperAvailable,
  runHelper,
  type HelperCallOptions,
  type HelperFailureKind,
  type HelperResult,
  type HelperTarget,
} from "./runner";

export const TRUNCATED_MARK = "\n\n[truncated]";

/** A text over its limit is cut there and marked. */
export function truncateForPrompt(text: string, limit: number): string {
  return text.length > limit ? text.slice(0, limit) + TRUNCATED_MARK : text;
}

// ---- prompts -----------------------------------------------------------------------

export function commitMessagePrompt(input: { branch?: string | null; stagedSummary: string; stagedPatch: string; includeBranch?: boolean }): string {
  return [
    "You write concise git commit messages.",
    input.includeBranch ? "Return a JSON object with keys: subject, body, branch." : "Return a JSON object with keys: subject, body.",
    "Do not call tools. Reply with JSON only.",
    "Rules:",
    "- subject must be imperative, <= 72 chars, and no trailing period",
    "- body can be empty string or short bullet points",
    ...(input.includeBranch ? ["- branch must be a short semantic git branch fragment for this change"] : []),
    "- capture the primary user-visible or developer-visible change",
    "",
    `Branch: ${input.branch || "(detached)"}`,
    "",
    "Staged files:",
    truncateForPrompt(input.stagedSummary, 6_000),
    "",
    "Staged patch:",
    truncateForPrompt(input.stagedPatch, 40_000),
  ].join("\n");
}

export function pullRequestPrompt(input: { baseBranch: string; headBranch: string; commitSummary: string; diffSummary: string; diffPatch: string }): string {
  return [
    "You write source control change request content.",
    "Return a JSON object with keys: title, body.",
    "Do not call tools. Reply with JSON only.",
    "Rules:",
    "- title should be concise and specific",
    "- body must be markdown and include headings '## Summary' and '## Testing'",
    "- under Summary, provide short bullet points",
    "- under Testing, include bullet points with concrete checks or 'Not run' where appropriate",
    "",
    `Base branch: ${input.baseBranch}`,
    `Head branch: ${input.headBranch}`,
    "",
    "Commits:",
    truncateForPrompt(input.commitSummary, 12_000),
    "",
    "Diff stat:",
    truncateForPrompt(input.diffSummary, 12_000),
    "",
    "Diff patch:",
    truncateForPrompt(input.diffPatch, 40_000),
  ].join("\n");
}

export function branchNamePrompt(userMessage: string): string {
  return [
    "You generate concise git branch names.",
    "Return a JSON object with key: branch.",
    "Do not call tools. Reply with JSON only.",
    "Rules:",
    "- Branch should describe the requested work from the user message.",
    "- Keep it short and specific (2-6 words).",
    "- Use plain words only, no issue prefixes and no punctuation-heavy text.",
    "",
    "User message:",
    truncateForPrompt(userMessage, 8_000),
  ].join("\n");
}

const TITLE_INSTRUCTIONS = [
  "Generate a title that will help the user recognize this coding session weeks later.",
  "Identify one GitHub issue or pull request only when the user explicitly refers to it by number or URL.",
  "Return JSON with exactly two keys: title and workItem.",
  'workItem is null or an object with exactly the keys kind ("issue" or "pr") and number (a positive integer copied from the user message).',
  "Never invent a number; return null for an ambiguous reference or one without a number.",
  "Do not call tools. Reply with JSON only.",
  "",
  "Silently reduce the request to Subject (what system, feature or problem), Outcome (what the user wants to understand or change) and Incidental instructions (what only describes how the agent should work). Title the subject and outcome; discard incidental instructions.",
  "Editorial rules:",
  "- 3-8 words and fewer than 40 characters",
  "- a compact noun phrase or clear action phrase",
  "- the umbrella goal when several symptoms or steps are listed",
  "- the product change rather than the mock, plan, report, branch or PR used to produce it",
  "- models, subagents, tools and output formats only when they are the topic",
  "- never claim the work is complete",
  "- never copy and truncate the user's message",
  "- no quotes, labels, filler or trailing punctuation",
].join("\n");

export function sessionTitlePrompt(message: string): string {
  return `${TITLE_INSTRUCTIONS}\n\nUser message:\n${truncateForPrompt(message, 8_000)}`;
}

// ---- output schemas (handed to tools that take one) -------------------------------------

const strings = (...keys: string[]) => ({
  type: "object",
  additionalProperties: false,
  required: keys,
  properties: Object.fromEntries(keys.map((k) => [k, { type: "string" }])),
});
export const COMMIT_SCHEMA = strings("subject", "body");
export const PULL_REQUEST_SCHEMA = strings("title", "body");
export const SESSION_TITLE_SCHEMA = {
  type: "object",
  additionalProperties: false,
  required: ["title", "workItem"],
  properties: {
    title: { type: "string" },
    workItem: {
      anyOf: [
        { type: "null" },
        {
          type: "object",
          additionalProperties: false,
          required: ["kind", "number"],
          properties: { kind: { type: "string", enum: ["issue", "pr"] }, number: { type: "integer" } },
        },
      ],
    },
  },
};

// ---- reading answers ----------------------------------------------------------------------

type Obj = Record<string, unknown>;

/** Every balanced object from each "{" on, in order, that parses. */
function* jsonObjects(reply: string): Generator<Obj> {
  for (let start = reply.indexOf("{"); start >= 0; start = reply.indexOf("{", start + 1)) {
    let depth = 0;
    let inString = false;
    for (let i = start; i < reply.length; i += 1) {
      const c = reply[i];
      if (inString) {
        if (c === "\\") i += 1;
        else if (c === '"') inString = false;
      } else if (c === '"') inString = true;
      else if (c === "{") depth += 1;
      else if (c === "}" && --depth === 0) {
        try {
          const value = JSON.parse(reply.slice(start, i + 1));
          if (value && typeof value === "object" && !Array.isArray(value)) yield value as Obj;
        } catch {
          // not an object after all; try the next brace
        }
        break;
      }
    }
  }
}

const ANSWER_KEYS = ["subject", "title", "message", "body", "branch"];

export function firstJsonObject(reply: string): Obj | undefined {
  let first: Obj | undefined;
  for (const obj of jsonObjects(reply)) {
    if (ANSWER_KEYS.some((k) => typeof obj[k] === "string")) return obj;
    first ??= obj;
  }
  return first;
}

const firstLine = (text: string) => (text.split(/\r?\n/)[0] ?? "").trim();
const text = (v: unknown) => (typeof v === "string" ? v : undefined);

export interface CommitText {
  subject: string;
  body: string;
}

export function parseCommitAnswer(reply: string): CommitText | undefined {
  const obj = firstJsonObject(reply);
  if (!obj) return undefined;
  let subject = firstLine(text(obj.subject) ?? text(obj.title) ?? text(obj.message) ?? "").replace(/\.+$/, "");
  if (subject.length > 72) subject = subject.slice(0, 72).trimEnd();
  if (!subject) return undefined;
  const body = Array.isArray(obj.body) ? obj.body.filter((x): x is string => typeof x === "string").join("\n") : (text(obj.body) ?? "").trim();
  return { subject, body };
}

export const commitMessageText = (c: CommitText) => (c.body ? `${c.subject}\n\n${c.body}` : c.subject);

export interface PullRequestText {
  title: string;
  body: string;
}

export function parsePullRequestAnswer(reply: string): PullRequestText | undefined {
  const obj = firstJsonObject(reply);
  const title = obj ? firstLine(text(obj.title) ?? "") : "";
  return title ? { title, body: (text(obj!.body) ?? "").trim() } : undefined;
}

const EDGE = /^[./ _-]+|[./ _-]+$/g;

export function normaliseBranchName(reply: string): string | undefined {
  const obj = firstJsonObject(reply);
  const raw = obj ? text(obj.branch) ?? "" : reply;
  const name = raw
    .toLowerCase()
    .replace(/["'`]/g, "")
    .replace(EDGE, "")
    .replace(/[^a-z0-9/_-]+/g, "-")
    .replace(/\/+/g, "/")
    .replace(/-+/g, "-")
    .replace(EDGE, "")
    .slice(0, 64)
    .replace(/[./_-]+$/, "");
  return name || undefined;
}

export function fallbackPullRequestDraft(input: { commitSummary: string; head: string }): PullRequestText {
  return { title: firstLine(input.commitSummary) || `Update ${input.head}`, body: input.commitSummary.trim() };
}

export interface WorkItem {
  kind: "issue" | "pr";
  number: number;
}

export interface SessionTitle {
  title: string;
  workItem: WorkItem | null;
}

function cleanTitle(raw: string): string {
  let t = firstLine(raw).replace(/^["'`]+|["'`]+$/g, "").replace(/\s+/g, " ").trim();
  if (t.length > 50) t = `${t.slice(0, 47).trimEnd()}...`;
  return t;
}

export function parseSessionTitle(reply: string, message: string): SessionTitle | undefined {
  const obj = firstJsonObject(reply);
  if (obj && typeof obj.title === "string") {
    const title = cleanTitle(obj.title);
    if (!title) return undefined;
    const w = obj.workItem as Obj | null | undefined;
    const n = w?.number;
    const named =
      (w?.kind === "issue" || w?.kind === "pr") &&
      typeof n === "number" &&
      Number.isSafeInteger(n) &&
      n > 0 &&
      new RegExp(`(^|[^0-9])${n}([^0-9]|$)`).test(message);
    return { title, workItem: named ? { kind: w!.kind as WorkItem["kind"], number: n as number } : null };
  }
  const title = cleanTitle(reply);
  const words = title.split(" ").filter(Boolean).length;
  return !/[{}]/.test(reply) && words >= 2 && words <= 10 ? { title, workItem: null } : undefined;
}

// ---- choosing the tool ------------------------------------------------------------------------

const AUTOMATIC_CANDIDATES = ["claude", "cursor", "codex", "grok", "opencode"];

export function pickHelperHarness(preferred?: string): string {
  const listed = !!preferred && AUTOMATIC_CANDIDATES.includes(preferred);
  const order = listed ? [preferred!, ...AUTOMATIC_CANDIDATES.filter((h) => h !== preferred)] : AUTOMATIC_CANDIDATES;
  return order.find((h) => harnessAvailable(h)) ?? (listed ? preferred! : "cursor");
}

/** The configured targets, primary first; none in automatic mode. */
export function helperTargets(setting: AiHelperSetting = prefs.aiHelper.load()): HelperTarget[] {
  return setting.mode === "custom" ? [setting.primary, ...(setting.fallback ? [setting.fallback] : [])] : [];
}

// Whether a named provider account exists. The accounts list of the front end
// sets this; until then every named account counts as present.
let accountExists: (provider: string, accountId: string) => boolean = () => true;
export function setHelperAccountLookup(lookup: (provider: string, accountId: string) => boolean): void {
  accountExists = lookup;
}

function replyText(out: unknown): string {
  if (typeof out === "string") return out;
  if (out && typeof out === "object" && typeof (out as Obj).text === "string") return (out as Obj).text as string;
  return "";
}

/** The availability test of a target, with the window's account list. */
export const helperAvailable = (target: HelperTarget): boolean => isHelperAvailable(target, accountExists);

/** The default helper call: the target tool's headless prompt, its reply text. */
export async function callHelperTool(
  target: HelperTarget,
  prompt: string,
  options: HelperCallOptions & { cwd: string; modelSettings?: Record<string, string>; signal?: AbortSignal },
): Promise<string> {
  return replyText(
    await dispatchHelperPrompt(target.provider, {
      cwd: options.cwd,
      prompt,
      timeoutMs: options.timeoutMs,
      accountId: target.accountId,
      model: target.model,
      ...(options.modelSettings ? { modelSettings: options.modelSettings } : {}),
      ...(target.provider === "codex" && options.outputSchema !== undefined ? { outputSchema: options.outputSchema } : {}),
      signal: options.signal,
    }),
  );
}

export async function runHelperTargets<T>(input: {
  targets: HelperTarget[];
  cwd: string;
  prompt: string;
  outputSchema?: unknown;
  parse: (reply: string) => T | undefined | null;
  describeExpected: string;
  perCallTimeoutMs: number;
  deadlineMs: number;
  signal?: AbortSignal;
}): Promise<HelperResult<T>> {
  return runHelper({
    targets: [input.targets[0], input.targets[1] ?? null],
    prompt: input.prompt,
    outputSchema: input.outputSchema,
    parse: input.parse,
    expected: input.describeExpected,
    timeoutMs: input.perCallTimeoutMs,
    deadlineMs: input.deadlineMs,
    signal: input.signal,
    isAvailable: helperAvailable,
    run: (target, prompt, options) => callHelperTool(target, prompt, { ...options, cwd: input.cwd, signal: input.signal }),
  });
}

// ---- failures ------------------------------------------------------------------------------------

export type HelperPurpose = "commit" | "pull-request";

export interface HelperFailure {
  kind: HelperFailureKind;
  target: HelperTarget | null;
  message?: string;
}

export function helperFailureMessage(purpose: HelperPurpose, failure: HelperFailure): string {
  const x = failure.target ? harnessLabel(failure.target.provider) : "the chosen AI helper";
  const commit = purpose === "commit";
  const what = commit ? "Couldn't write a commit message" : "Couldn't write the pull request description";
  const retry = commit ? "Write one yourself or try again." : "Edit the draft below or try again.";
  switch (failure.kind) {
    case "cancelled":
      return "";
    case "auth":
      return `${what}: ${x} needs you to sign in. ${commit ? "Sign in, or choose another AI helper in Settings." : "Edit the draft below, or sign in and try again."}`;
    case "invalid":
      return `${what} with ${x}: the reply wasn't in the expected format. ${retry}`;
    case "timeout":
      return `${what}: ${x} took too long. ${retry}`;
    case "unavailable":
      return `${what}: the chosen AI helper isn't available. ${commit ? "Check" : "Edit the draft below, or check"} Settings → Chat → AI helper.`;
    case "tool-attempt":
      return `${what}: ${x} tried to use a tool, so Orvex stopped it. Nothing was changed. ${commit ? "Try again or write one yourself." : retry}`;
    default:
      return `${what} with ${x}. ${retry}`;
  }
}

export class HelperFailedError extends Error {
  readonly kind: HelperFailureKind;
  readonly provider: string | null;
  constructor(purpose: HelperPurpose, failure: HelperFailure) {
    super(helperFailureMessage(purpose, failure));
    this.name = "HelperFailedError";
    this.kind = failure.kind;
    this.provider = failure.target?.provider ?? null;
  }
}

// ---- the flows the git and session views call -------------------------------------------------------

const COMMIT_EXPECTED = 'JSON {"subject": string, "body": string}';
const PULL_REQUEST_EXPECTED = 'JSON {"title": string, "body": string}';
const TITLE_EXPECTED = 'JSON {"title": string, "workItem": null | {"kind": "issue" | "pr", "number": integer}}';

/** Writes a commit message for the staged changes; throws `HelperFailedError` when none came back. */
export async function generateCommitText(input: {
  cwd: string;
  preferredHarness?: string;
  staged: { branch?: string | null; summary: string; patch: string };
  signal?: AbortSignal;
}): Promise<string> {
  const targets = helperTargets();
  if (!targets.length) {
    const harness = pickHelperHarness(input.preferredHarness);
    const out = await dispatchCommitMessage(harness, { cwd: input.cwd, ...input.staged }, input.signal);
    const message = typeof out === "string" ? out : replyText(out);
    if (!message.trim()) throw new HelperFailedError("commit", { kind: "invalid", target: { provider: harness } });
    return message;
  }
  const result = await runHelperTargets({
    targets,
    cwd: input.cwd,
    prompt: commitMessagePrompt({ branch: input.staged.branch, stagedSummary: input.staged.summary, stagedPatch: input.staged.patch }),
    outputSchema: COMMIT_SCHEMA,
    parse: parseCommitAnswer,
    describeExpected: COMMIT_EXPECTED,
    perCallTimeoutMs: 90_000,
    deadlineMs: 180_000,
    signal: input.signal,
  });
  if (!result.ok) throw new HelperFailedError("commit", result);
  return commitMessageText(result.value);
}

export type PullRequestOutcome =
  | { ok: true; text: PullRequestText }
  | { ok: false; draft: PullRequestText; kind: HelperFailureKind; message: string }
  | null;

/** Writes a pull request's title and body; a failure gives the fallback draft with its reason, a cancel nothing. */
export async function generatePullRequestText(input: {
  cwd: string;
  range: { base: string; head: string; commitSummary: string; diffSummary: string; diffPatch: string };
  preferredHarness?: string;
  signal?: AbortSignal;
}): Promise<PullRequestOutcome> {
  const targets = helperTargets();
  const draft = fallbackPullRequestDraft({ commitSummary: input.range.commitSummary, head: input.range.head });
  if (!targets.length) {
    const harness = pickHelperHarness(input.preferredHarness);
    const out = (await dispatchPrContent(harness, { cwd: input.cwd, ...input.range })) as Partial<PullRequestText> | null;
    if (!out?.title) throw new Error("Could not prepare pull request content");
    return { ok: true, text: { title: out.title, body: out.body ?? "" } };
  }
  const result = await runHelperTargets({
    targets,
    cwd: input.cwd,
    prompt: pullRequestPrompt({
      baseBranch: input.range.base,
      headBranch: input.range.head,
      commitSummary: input.range.commitSummary,
      diffSummary: input.range.diffSummary,
      diffPatch: input.range.diffPatch,
    }),
    outputSchema: PULL_REQUEST_SCHEMA,
    parse: parsePullRequestAnswer,
    describeExpected: PULL_REQUEST_EXPECTED,
    perCallTimeoutMs: 90_000,
    deadlineMs: 180_000,
    signal: input.signal,
  });
  if (result.ok) return { ok: true, text: result.value };
  if (result.kind === "cancelled") return null;
  return { ok: false, draft, kind: result.kind, message: helperFailureMessage("pull-request", result) };
}

export async function generateSessionTitle(input: {
  chatHarness: string;
  sessionId: string;
  cwd: string;
  message: string;
  providerAccountId?: string;
  signal?: AbortSignal;
}): Promise<SessionTitle | null> {
  const targets = helperTargets();
  if (!targets.length) {
    const out = await dispatchTitle(input.chatHarness, {
      sessionId: input.sessionId,
      cwd: input.cwd,
      message: input.message,
      providerAccountId: input.providerAccountId,
    });
    if (typeof out === "string") return parseSessionTitle(out, input.message) ?? null;
    return (out as SessionTitle | null) ?? null;
  }
  const result = await runHelperTargets({
    targets,
    cwd: input.cwd,
    prompt: sessionTitlePrompt(input.message),
    outputSchema: SESSION_TITLE_SCHEMA,
    parse: (reply) => parseSessionTitle(reply, input.message),
    describeExpected: TITLE_EXPECTED,
    perCallTimeoutMs: 45_000,
    deadlineMs: 60_000,
    signal: input.signal,
  });
  if (result.ok) return result.value;
  console.debug("[orvex] helper title", result.kind, result.target?.provider ?? null, result.calls);
  return null;
}
