// Browser sign-in: the agent tool's own login command as a child in the home
// folder, one run per tool and account at a time, with a readable failure
// and a ten-minute limit.

import { invoke } from "../bridge/core";
import { startToolProcess, stopToolProcess, type ToolProcess } from "../harness/adapterKit";
import { errorMessage } from "../harness/errors";
import { harnessLabel } from "../harness/types";

export const SIGN_IN_COMMANDS: Record<string, string[]> = {
  claude: ["auth", "login"],
  codex: ["login"],
  cursor: ["login"],
  grok: ["login", "--oauth"],
  fx: ["login", "vercel"],
  devin: ["auth", "login"],
};

const ACCOUNT_TOOLS = new Set(["claude", "codex"]);
export const SIGN_IN_TIMEOUT_MS = 10 * 60_000;

const clean = (text: string) => text.replace(/[^A-Za-z0-9_-]/g, "-");

/** The child's id: "orvex-provider-login-{window}-{harness}", and "-{account}" for a non-default account. */
export function signInChildId(windowLabel: string, harness: string, accountId?: string): string {
  const base = `orvex-provider-login-${clean(windowLabel || "main")}-${harness}`;
  return accountId && accountId !== "default" ? `${base}-${clean(accountId)}` : base;
}

/** The last error line, readable: addresses as "sign-in link", blanks collapsed, at most 240 characters. */
export function signInErrorText(line: string): string {
  const text = line.replace(/https?:\/\/\S+/g, "sign-in link").replace(/\s+/g, " ").trim();
  return text.length > 240 ? `${text.slice(0, 237)}…` : text;
}

export interface SignInWork {
  windowLabel(): string;
  home(): Promise<string>;
  start(options: Parameters<typeof startToolProcess>[0]): Promise<ToolProcess>;
  stop(proc: ToolProcess): Promise<void>;
  kill(childId: string): Promise<void>;
  timeoutMs: number;
}

const realWork: SignInWork = {
  windowLabel: () => (window.__ORVEX__ as { windowLabel?: string } | undefined)?.windowLabel || "main",
  home: () => invoke<string>("home_dir"),
  start: startToolProcess,
  stop: stopToolProcess,
  kill: (id) => invoke("harness_kill", { sessionId: id }).then(() => undefined, () => undefined),
  timeoutMs: SIGN_IN_TIMEOUT_MS,
};

export function createSignIn(work: SignInWork = realWork) {
  const running = new Map<string, Promise<void>>();

  async function run(harness: string, accountId: string | undefined, childId: string): Promise<void> {
    const label = harnessLabel(harness);
    const args = SIGN_IN_COMMANDS[harness];
    if (!args) throw new Error(`${label} does not offer a single browser sign-in flow.`);
    const home = await work.home();
    await work.kill(childId);
    let lastError = "";
    let settle!: (code: number | null | "timeout") => void;
    const ended = new Promise<number | null | "timeout">((r) => (settle = r));
    const remember = (line: string) => {
      if (line.trim()) lastError = line;
    };
    let proc: ToolProcess;
    try {
      proc = await work.start({
        sessionId: childId,
        provider: harness,
        args,
        cwd: home,
        account: accountId && accountId !== "default" && ACCOUNT_TOOLS.has(harness) ? { provider: harness, id: accountId } : null,
        onLine: () => undefined,
        onStderr: remember,
        onExit: (code) => settle(code),
      });
    } catch (error) {
      throw new Error(`Could not start ${label} sign-in: ${errorMessage(error)}`);
    }
    const timer = setTimeout(() => settle("timeout"), work.timeoutMs);
    const outcome = await ended;
    clearTimeout(timer);
    await work.stop(proc);
    if (outcome === 0) return;
    if (outcome === "timeout") throw new Error(`${label} sign-in timed out. Please try again.`);
    if (lastError) throw new Error(signInErrorText(lastError));
    throw new Error(`${label} sign-in exited${outcome === null ? " unexpectedly" : ` with code ${outcome}`}.`);
  }

  /** Signs in to a tool (and account) through its own browser flow; concurrent callers share one run. */
  function signIn(harness: string, accountId?: string): Promise<void> {
    const childId = signInChildId(work.windowLabel(), harness, accountId);
    const existing = running.get(childId);
    if (existing) return existing;
    const p = run(harness, accountId, childId).finally(() => running.delete(childId));
    running.set(childId, p);
    return p;
  }

  return { signIn };
}

export const providerSignIn = createSignIn().signIn;
