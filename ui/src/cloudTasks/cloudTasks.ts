// Cloud tasks of Claude and Codex: started by running the provider's own CLI
// with its cloud options, the task's id and page read from its output and
// kept as a record by the core, the cloud actions the installed CLI offers,
// and those actions run on a kept task. No transcript of a cloud task is
// shown: the record, the provider's page and the CLI's output are all.
import { invoke } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { gitDiffIndex } from "../git";
import { startToolProcess, stopToolProcess, type ToolProcess } from "../harness/adapterKit";
import { errorMessage } from "../harness/errors";

export type CloudProvider = "claude" | "codex";
export type CloudAction = "launch" | "list" | "status" | "diff" | "apply" | "message" | "teleport";

export interface CloudSession {
  provider: CloudProvider;
  id: string;
  url: string;
  cwd: string;
  providerAccountId: string;
  environmentId: string | null;
  branch: string | null;
  createdAt: number;
}

export type Capability = { available: true } | { available: false; reason: string };
export type Capabilities = Record<CloudAction, Capability>;

export type LaunchOutcome = { kind: "launched"; record: CloudSession } | { kind: "unsaved"; record: CloudSession; message: string };

export const CLOUD_LAUNCH_OUTCOME_EVENT = "provider-cloud-launch-outcome";
export const providerLabel = (p: CloudProvider) => (p === "codex" ? "Codex" : "Claude");
export const CLOUD_WEB_HOSTS: Record<CloudProvider, string> = { claude: __CLAUDE_WEB_HOST__, codex: __CODEX_WEB_HOST__ };

const OUTPUT_LIMIT = 1_048_576;
const DEFAULT_TIMEOUT_MS = 60_000;
const PROBE_TIMEOUT_MS = 15_000;
const NOT_EXPOSED = "This installed CLI does not expose this cloud action.";

export class CloudRetentionError extends Error {
  readonly record: CloudSession;
  constructor(record: CloudSession, cause: string) {
    super(`Cloud session ${record.id} started, but Orvex could not save it: ${cause}`);
    this.name = "CloudRetentionError";
    this.record = record;
  }
}

/** Sends a launch outcome to every window; the main window opens its task. */
export const sendLaunchOutcome = (outcome: LaunchOutcome) => call<void>("plugin:event|emit", { event: CLOUD_LAUNCH_OUTCOME_EVENT, payload: outcome });

// ---- checks ----

const CLOUD_ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,199}$/;

export function checkCloudId(id: string): void {
  if (!CLOUD_ID.test(id)) throw new Error("Invalid cloud session ID.");
}

/** The URL's normalised form, or the refusal. */
export function checkCloudUrl(provider: CloudProvider, url: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error("Cloud URL does not belong to the provider.");
  }
  if (parsed.protocol !== "https:" || parsed.hostname !== CLOUD_WEB_HOSTS[provider] || parsed.username || parsed.password || parsed.port)
    throw new Error("Cloud URL does not belong to the provider.");
  return parsed.href;
}

const isText = (v: unknown): v is string => typeof v === "string";

/** A record as read from an event or the store: every field of its type and the id and URL checks. */
export function isCloudSession(value: unknown): value is CloudSession {
  const r = value as Partial<CloudSession> | null;
  if (!r || typeof r !== "object" || (r.provider !== "claude" && r.provider !== "codex")) return false;
  if (!isText(r.id) || !isText(r.url) || !isText(r.cwd) || !isText(r.providerAccountId) || !r.cwd.trim() || !r.providerAccountId.trim()) return false;
  if ((r.environmentId !== null && !isText(r.environmentId)) || (r.branch !== null && !isText(r.branch))) return false;
  if (typeof r.createdAt !== "number" || !Number.isFinite(r.createdAt)) return false;
  try {
    checkCloudId(r.id);
    checkCloudUrl(r.provider, r.url);
    return true;
  } catch {
    return false;
  }
}

export function isLaunchOutcome(value: unknown): value is LaunchOutcome {
  const o = value as { kind?: unknown; record?: unknown; message?: unknown } | null;
  if (!o || !isCloudSession(o.record)) return false;
  return o.kind === "launched" || (o.kind === "unsaved" && isText(o.message));
}

// ---- running the CLI ----

export interface CloudCommandRequest {
  provider: CloudProvider;
  args: string[];
  cwd: string;
  accountId?: string;
  signal?: AbortSignal;
  timeoutMs?: number;
}

/** The CLI's standard output; its standard error (or the exit code) on failure. */
export function runCloudCommand(request: CloudCommandRequest): Promise<string> {
  if (request.signal?.aborted) return Promise.reject(new Error("Cloud request cancelled."));
  const out: string[] = [];
  const err: string[] = [];
  let size = 0;
  let settled = false;
  let proc: ToolProcess | undefined;
  let starting: Promise<unknown> = Promise.resolve();
  return new Promise<string>((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onAbort = () => finish(new Error("Cloud request cancelled."));
    const finish = (result: Error | string) => {
      if (settled) return;
      settled = true;
      if (timer) clearTimeout(timer);
      request.signal?.removeEventListener("abort", onAbort);
      void starting.catch(() => undefined).then(() => stopToolProcess(proc));
      if (result instanceof Error) reject(result);
      else resolve(result);
    };
    const take = (list: string[], line: string) => {
      list.push(line);
      size += line.length;
      if (size > OUTPUT_LIMIT) finish(new Error("Cloud command output exceeded its limit."));
    };
    timer = setTimeout(() => finish(new Error("Cloud command timed out.")), request.timeoutMs ?? DEFAULT_TIMEOUT_MS);
    request.signal?.addEventListener("abort", onAbort);
    starting = startToolProcess({
      sessionId: `cloud-${crypto.randomUUID()}`,
      provider: request.provider,
      args: request.args,
      cwd: request.cwd,
      account: { provider: request.provider, id: request.accountId || "default" },
      onLine: (line) => take(out, line),
      onStderr: (line) => take(err, line),
      onExit: (code) => {
        if (code === 0) finish(out.join("\n"));
        else finish(new Error(err.join("\n").trim() || `Cloud command exited with code ${code}.`));
      },
    }).then(
      (started) => {
        proc = started;
        if (settled) void stopToolProcess(started);
      },
      (error) => finish(error instanceof Error ? error : new Error(errorMessage(error))),
    );
  });
}

// ---- capabilities ----

const mentionsOption = (help: string, option: string, after: string) =>
  new RegExp(`(^|\\s)${option.replace(/[-]/g, "\\-")}(${after}|$)`, "m").test(help);
const hasSubcommand = (help: string, name: string) => new RegExp(`^\\s*${name}\\s`, "m").test(help);

export function capabilitiesFromHelp(provider: CloudProvider, help: string, cloudHelp = ""): Capabilities {
  const refuse = (reason = NOT_EXPOSED): Capability => ({ available: false, reason });
  const offer = (yes: boolean): Capability => (yes ? { available: true } : refuse());
  if (provider === "claude") {
    const cloud = mentionsOption(help, "--cloud", "[\\s=\\[]");
    const print = mentionsOption(help, "-p", "[\\s,]") || mentionsOption(help, "--print", "[\\s,]");
    return {
      launch: offer(cloud),
      message: offer(cloud && print),
      list: refuse("Claude CLI does not expose a cloud-session listing command."),
      status: refuse("Live Claude cloud status/response fetching is not exposed by this integration."),
      diff: refuse(),
      apply: refuse(),
      teleport: refuse("Claude teleport is reserved for phase 2; it needs an interactive terminal continuation."),
    };
  }
  return {
    launch: offer(hasSubcommand(cloudHelp, "exec")),
    list: offer(hasSubcommand(cloudHelp, "list")),
    status: offer(hasSubcommand(cloudHelp, "status")),
    diff: offer(hasSubcommand(cloudHelp, "diff")),
    apply: offer(hasSubcommand(cloudHelp, "apply")),
    message: refuse("Codex cloud CLI does not support sending a follow-up message. Continue in the provider app."),
    teleport: refuse("Codex has no Claude-style cloud conversation teleport; its apply action brings back code changes."),
  };
}

export async function probeCloudCapabilities(provider: CloudProvider, cwd: string, accountId = "default"): Promise<Capabilities> {
  const help = await runCloudCommand({ provider, args: ["--help"], cwd, accountId, timeoutMs: PROBE_TIMEOUT_MS });
  let cloudHelp = "";
  if (provider === "codex" && hasSubcommand(help, "cloud"))
    cloudHelp = await runCloudCommand({ provider, args: ["cloud", "--help"], cwd, accountId, timeoutMs: PROBE_TIMEOUT_MS });
  return capabilitiesFromHelp(provider, help, cloudHelp);
}

// ---- records ----

export const listCloudTasks = (provider: CloudProvider, accountId = "default") =>
  invoke<CloudSession[]>("provider_cloud_list", { provider, accountId });
export const saveCloudTask = (record: CloudSession) => invoke<CloudSession>("provider_cloud_save", { session: record as unknown as Record<string, unknown> });

export const recordKey = (r: CloudSession) => JSON.stringify([r.provider, r.providerAccountId, r.id]);

/** One entry per task (a later list wins), newest first. */
export function mergeCloudRecords(...lists: CloudSession[][]): CloudSession[] {
  const byKey = new Map<string, CloudSession>();
  for (const list of lists) for (const r of list) byKey.set(recordKey(r), r);
  return [...byKey.values()].sort((a, b) => b.createdAt - a.createdAt);
}

export function formatCloudStart(ms: number): string {
  if (!Number.isFinite(ms) || ms <= 0) return "unknown";
  try {
    return new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(new Date(ms));
  } catch {
    return new Date(ms).toISOString();
  }
}

// ---- launch ----

export interface LaunchRequest {
  provider: CloudProvider;
  prompt: string;
  cwd: string;
  accountId?: string;
  environmentId?: string;
  branch?: string;
  signal?: AbortSignal;
}

export function launchArgs(r: LaunchRequest): string[] {
  if (!r.prompt.trim()) throw new Error("A cloud task needs a prompt.");
  if (r.provider === "claude") {
    if (r.environmentId || r.branch) throw new Error("Claude CLI uses its configured cloud environment; explicit environment/branch selection is not supported here.");
    return [`--cloud=${r.prompt}`];
  }
  const env = r.environmentId ?? "";
  if (!env.trim() || env.startsWith("-")) throw new Error("Choose a configured Codex cloud environment.");
  if (r.branch?.startsWith("-")) throw new Error("Invalid cloud branch.");
  return ["cloud", "exec", "--env", env, ...(r.branch ? ["--branch", r.branch] : []), "--", r.prompt];
}

const TASK_PATH: Record<CloudProvider, RegExp> = { claude: /^\/code\/([^/]+)\/?$/, codex: /^\/codex\/tasks\/([^/]+)\/?$/ };

/** The task's id and page from the CLI's output. */
export function readLaunchedTask(provider: CloudProvider, output: string): { id: string; url: string } {
  for (const line of output.split("\n")) {
    let value: unknown;
    try {
      value = JSON.parse(line);
    } catch {
      continue;
    }
    if (!value || typeof value !== "object" || Array.isArray(value)) continue;
    const o = value as Record<string, unknown>;
    if (o.ok === false || o.error !== undefined) throw new Error("Cloud launch returned an error.");
    const id = [o.session_id, o.task_id, o.id].find((v) => v !== undefined);
    const url = [o.url, o.session_url].find((v) => v !== undefined);
    if (isText(id) && isText(url)) {
      checkCloudId(id);
      return { id, url: checkCloudUrl(provider, url) };
    }
  }
  for (const match of output.matchAll(/https:\/\/[^\s<>"']+/g)) {
    const raw = match[0].replace(/[),.;]+$/, "");
    let url: string;
    try {
      url = checkCloudUrl(provider, raw);
    } catch {
      continue;
    }
    const segment = TASK_PATH[provider].exec(new URL(url).pathname)?.[1];
    if (segment === undefined) continue;
    checkCloudId(segment);
    return { id: segment, url };
  }
  throw new Error("Cloud launch returned no usable session ID and provider URL.");
}

export async function launchCloudTask(r: LaunchRequest): Promise<CloudSession> {
  const args = launchArgs(r);
  const account = r.accountId || "default";
  const caps = await probeCloudCapabilities(r.provider, r.cwd, account);
  if (!caps.launch.available) throw new Error(caps.launch.reason);
  const output = await runCloudCommand({ provider: r.provider, args, cwd: r.cwd, accountId: account, signal: r.signal });
  const task = readLaunchedTask(r.provider, output);
  const record: CloudSession = {
    provider: r.provider,
    id: task.id,
    url: task.url,
    cwd: r.cwd,
    providerAccountId: account,
    environmentId: r.environmentId ?? null,
    branch: r.branch ?? null,
    createdAt: 0,
  };
  try {
    return await saveCloudTask(record);
  } catch (error) {
    throw new CloudRetentionError(record, errorMessage(error));
  }
}

// ---- actions on a kept task ----

export const CLOUD_ACTIONS: Record<CloudProvider, CloudAction[]> = { claude: ["message", "status", "teleport"], codex: ["status", "diff", "apply", "message"] };
export const CLOUD_ACTION_LABELS: Record<CloudAction, string> = {
  launch: "Launch",
  list: "List",
  message: "Send follow-up",
  status: "Check status",
  diff: "Show diff",
  apply: "Apply changes",
  teleport: "Continue locally (teleport)",
};

export async function runCloudAction(record: CloudSession, action: CloudAction, options: { message?: string; confirmApply?: boolean; signal?: AbortSignal } = {}): Promise<string> {
  checkCloudId(record.id);
  checkCloudUrl(record.provider, record.url);
  const caps = await probeCloudCapabilities(record.provider, record.cwd, record.providerAccountId);
  const cap = caps[action];
  if (!cap.available) throw new Error(cap.reason);
  if (action === "apply") {
    if (!options.confirmApply) throw new Error("Applying cloud changes requires an explicit Apply action.");
    const index = await gitDiffIndex(record.cwd);
    if (!index?.head || !Array.isArray(index.files)) throw new Error("Could not confirm that the local checkout is clean.");
    if (index.files.length) throw new Error("The local checkout has changes. Commit or move them before applying cloud changes.");
  }
  if (action === "message" && !options.message?.trim()) throw new Error("A follow-up message cannot be empty.");
  const args = record.provider === "claude" ? ["-p", "--cloud", record.id, "--", options.message ?? ""] : ["cloud", action, record.id];
  return runCloudCommand({ provider: record.provider, args, cwd: record.cwd, accountId: record.providerAccountId, signal: options.signal });
}
