// One fetcher per provider: each asks the core (or the tool itself) for a
// reading and answers a UsageSnapshot, never a failure. `previous` is the
// cached reading, kept under an error so the last windows stay visible.
import { invoke } from "../bridge/core";
import { newUuid, startToolProcess, stopToolProcess, type ToolProcess } from "../harness/adapterKit";
import { checkHarnessVersion, execHarness, killHarness, probeHarness, resolveHarness, windowHelperSession } from "../harness/client";
import { errorMessage } from "../harness/errors";
import { JsonRpcLineClient } from "../adapters/lineClient";
import { parseAntigravityCredits, parseAntigravityUsage } from "./antigravityReport";
import {
  errorUsage,
  idleUsage,
  parseClaudeUsage,
  parseCodexRateLimits,
  parseCommandCodeUsage,
  parseDevinUsage,
  parseOpenCodeUsage,
  unavailableUsage,
  type UsageSnapshot,
} from "./snapshot";
import { obj, type Obj } from "../harness/pick";

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

interface HttpResult {
  status?: string;
  httpStatus?: number | null;
  body?: string | null;
  error?: string | null;
}

export async function fetchClaudeUsage(accountId: string, previous?: UsageSnapshot): Promise<UsageSnapshot> {
  let answer: HttpResult;
  try {
    answer = (await invoke("fetch_claude_usage", { accountId })) as HttpResult;
  } catch (error) {
    return errorUsage("claude", errorMessage(error) || "Claude usage unavailable", previous);
  }
  if (answer?.status === "ok" && typeof answer.body === "string") return parseClaudeUsage(answer.body);
  if (answer?.status === "unavailable") return unavailableUsage("claude", trimmed(answer.error) || "Claude not signed in");
  return errorUsage("claude", trimmed(answer?.error) || "Claude usage unavailable", previous);
}

// --- the Codex app-server probe ---------------------------------------------

export const CODEX_USAGE_SESSION = windowHelperSession("orvex-codex-usage");
export const CODEX_PROBE_TIMEOUT_MS = 15_000;
const CODEX_REQUEST_TIMEOUT_MS = 12_000;

let probeChain: Promise<unknown> = Promise.resolve();

// A window's probes share one harness session id, so they run one at a time.
export function codexProbe(method: string, params: unknown, accountId: string): Promise<unknown> {
  const run = probeChain.then(() => runCodexProbe(method, params, accountId));
  probeChain = run.catch(() => undefined);
  return run;
}

async function runCodexProbe(method: string, params: unknown, accountId: string): Promise<unknown> {
  await killHarness(CODEX_USAGE_SESSION).catch(() => undefined);
  const client: JsonRpcLineClient = new JsonRpcLineClient(
    CODEX_USAGE_SESSION,
    { onRequest: (id) => void client.respond(id, {}).catch(() => undefined) },
    { includeJsonrpc: false, label: "codex-usage" },
  );
  let proc: ToolProcess | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let finished = false;
  const timeout = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => {
      reject(new Error("Codex usage probe timed out"));
      client.close(new Error("Codex usage probe timed out"));
    }, CODEX_PROBE_TIMEOUT_MS);
  });
  const work = async () => {
    proc = await startToolProcess({
      sessionId: CODEX_USAGE_SESSION,
      provider: "codex",
      args: ["app-server"],
      cwd: "~",
      account: { provider: "codex", id: accountId },
      onLine: (line) => client.pushLine(line),
      onExit: () => client.close(new Error("Codex usage probe exited")),
    });
    if (finished) throw new Error("Codex usage probe timed out");
    await client.request("initialize", { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } }, CODEX_REQUEST_TIMEOUT_MS);
    await client.notify("initialized");
    return client.request(method, params, CODEX_REQUEST_TIMEOUT_MS);
  };
  try {
    return await Promise.race([work(), timeout]);
  } finally {
    finished = true;
    clearTimeout(timer);
    client.close(new Error("Codex usage probe exited"));
    await stopToolProcess(proc);
  }
}

export async function fetchCodexUsage(accountId: string, previous?: UsageSnapshot): Promise<UsageSnapshot> {
  try {
    await resolveHarness("codex");
  } catch {
    return unavailableUsage("codex", "Codex CLI not found");
  }
  try {
    const answer = await codexProbe("account/rateLimits/read", {}, accountId);
    const reading = parseCodexRateLimits(answer);
    if (reading.session || reading.weekly || reading.monthly || reading.resetCredits) return reading;
    if (obj(answer)) return unavailableUsage("codex", "No Codex usage data");
    return errorUsage("codex", "Codex usage response was unexpected", previous);
  } catch (error) {
    const message = errorMessage(error);
    // Codex itself now says "codex account authentication required to read rate limits".
    if (/not signed in|authentication required|not authenticated/i.test(message)) return unavailableUsage("codex", "Codex not signed in");
    if (/ENOENT|not found|could not run/i.test(message)) return unavailableUsage("codex", "Codex CLI not found");
    return errorUsage("codex", message, previous);
  }
}

export type CodexResetOutcome = "reset" | "nothingToReset" | "noCredit" | "alreadyRedeemed";

export async function consumeCodexReset(creditId: string | undefined, accountId: string): Promise<CodexResetOutcome> {
  const params: Obj = { idempotencyKey: newUuid() };
  if (creditId) params.creditId = creditId;
  const answer = obj(await codexProbe("account/rateLimitResetCredit/consume", params, accountId));
  const outcome = answer?.outcome;
  if (outcome === "reset" || outcome === "nothingToReset" || outcome === "noCredit" || outcome === "alreadyRedeemed") return outcome;
  throw new Error("Codex returned an unknown reset result");
}

// --- the other providers ------------------------------------------------------

const AGY_ARGS = (report: string) => ["--print", report, "--print-timeout", "30s"];

export async function fetchAntigravityUsage(): Promise<UsageSnapshot> {
  const probe = obj(await probeHarness("antigravity-cli"));
  const command = trimmed(probe?.path);
  if (!command) throw new Error("Antigravity CLI not found");
  const [usage, credits] = await Promise.allSettled([
    execHarness(command, AGY_ARGS("/usage"), undefined, "antigravity-cli"),
    execHarness(command, AGY_ARGS("/credits"), undefined, "antigravity-cli"),
  ]);
  if (usage.status === "rejected") throw usage.reason;
  const out: UsageSnapshot = { ...idleUsage("antigravity-cli"), modelGroups: parseAntigravityUsage(usage.value.stdout ?? ""), updatedAt: Date.now(), status: "ok" };
  try {
    if (credits.status === "rejected") throw credits.reason;
    out.creditBalance = parseAntigravityCredits(credits.value.stdout ?? "");
  } catch {
    out.creditError = "Credit balance unavailable. Run /credits to inspect the report.";
  }
  return out;
}

export interface DevinIdentity {
  name: string | null;
  email: string | null;
  plan: string | null;
}

let devinIdentity: DevinIdentity | null = null;

export const rememberedDevinIdentity = (): DevinIdentity | null => devinIdentity;

export function resetFetchersForTests(): void {
  devinIdentity = null;
  probeChain = Promise.resolve();
}

export async function fetchDevinUsage(previous?: UsageSnapshot): Promise<UsageSnapshot> {
  const probe = await checkHarnessVersion("devin").catch((error) => ({ path: "", error: errorMessage(error) }) as { path: string; version?: string; error?: string });
  if (!probe.version && probe.error) return unavailableUsage("devin", "Devin CLI not found");
  const version = /\d+(?:\.\d+)+/.exec(probe.version ?? "")?.[0];
  if (!version) return errorUsage("devin", "Devin CLI version unknown", previous);
  let answer: Obj | undefined;
  try {
    answer = obj(await invoke("fetch_devin_usage", { cliVersion: version }));
  } catch (error) {
    return errorUsage("devin", errorMessage(error) || "Devin usage unavailable", previous);
  }
  const usage = obj(answer?.usage);
  if (answer?.status === "ok" && usage) {
    const text = (k: string) => (typeof usage[k] === "string" ? (usage[k] as string) : null);
    devinIdentity = { name: text("name"), email: text("email"), plan: text("plan") };
    return parseDevinUsage(usage);
  }
  if (answer?.status === "unavailable") {
    devinIdentity = null;
    return unavailableUsage("devin", trimmed(answer.error) || "Devin not signed in");
  }
  if (answer?.httpStatus === 401 || answer?.httpStatus === 403) devinIdentity = null;
  return errorUsage("devin", trimmed(answer?.error) || "Devin usage unavailable", previous);
}

export async function fetchCommandCodeUsage(previous?: UsageSnapshot): Promise<UsageSnapshot> {
  let answer: Obj | undefined;
  try {
    answer = obj(await invoke("fetch_command_code_usage", {}));
  } catch (error) {
    return errorUsage("command-code", errorMessage(error) || "Command Code usage unavailable", previous);
  }
  if (answer?.status === "ok") {
    const reading = parseCommandCodeUsage(answer);
    if (reading.session || reading.weekly || reading.monthly) return reading;
    return errorUsage("command-code", "Command Code usage response was unexpected", previous);
  }
  if (answer?.status === "unavailable") return unavailableUsage("command-code", trimmed(answer.error) || "Command Code not signed in");
  return errorUsage("command-code", trimmed(answer?.error) || "Command Code usage unavailable", previous);
}

export async function fetchOpenCodeGoUsage(previous?: UsageSnapshot): Promise<UsageSnapshot> {
  let answer: HttpResult;
  try {
    answer = (await invoke("fetch_opencode_go_usage", {})) as HttpResult;
  } catch (error) {
    return errorUsage("opencode", errorMessage(error) || "OpenCode Go usage unavailable", previous);
  }
  if (answer?.status === "ok" && typeof answer.body === "string") {
    let parsed: unknown;
    try {
      parsed = JSON.parse(answer.body);
    } catch {
      return errorUsage("opencode", "OpenCode Go response was not JSON", previous);
    }
    const reading = parseOpenCodeUsage(parsed);
    if (reading.session || reading.weekly || reading.monthly) return reading;
    return errorUsage("opencode", "OpenCode Go usage response was unexpected", previous);
  }
  if (answer?.status === "unavailable") return unavailableUsage("opencode", trimmed(answer.error) || "OpenCode Go not connected");
  return errorUsage("opencode", trimmed(answer?.error) || "OpenCode Go usage unavailable", previous);
}
