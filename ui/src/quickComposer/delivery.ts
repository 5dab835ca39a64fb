// A workspace window's side of the quick composer's launches: the check of a
// taken launch and the delivery loop that takes, accepts and acknowledges
// launches one at a time, retrying a failed acceptance with a growing delay.

export const LAUNCHABLE_HARNESSES = ["claude", "codex", "cursor", "grok", "opencode", "pi", "omp", "fx", "antigravity-cli", "cline", "hermes", "devin", "command-code"] as const;
const RUNTIME_MODES = new Set(["supervised", "auto-accept-edits", "auto", "full-access"]);
const KINDS = new Set(["image", "audio", "file"]);
export const MAX_QUICK_ATTACHMENTS = 20;
export const INVALID_QUEUED = "Invalid queued session; retained without automatic retry.";
export const FIRST_RETRY_MS = 250;
export const LAST_RETRY_MS = 30_000;

export interface QuickAttachment {
  id: string;
  name: string;
  mimeType: string;
  kind: "image" | "audio" | "file";
  size: number;
  path: string;
}

/** A launch as a workspace window accepts it. */
export interface QuickLaunchRequest {
  workspaceMode?: "current" | "worktree";
  worktreeBase?: string;
  worktreeCwd?: string;
  prompt: string;
  attachments?: QuickAttachment[];
  cwd: string;
  harness: string;
  model?: string;
  modelSettings?: Record<string, string>;
  runtimeMode?: string;
  remoteControl?: boolean;
  reveal: boolean;
  /** From the taken value itself: kept as a draft, and the first turn's mode. */
  draft?: boolean;
  intent?: string;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const filled = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

function readAttachment(v: unknown): QuickAttachment | null {
  if (!isRecord(v)) return null;
  const { id, name, mimeType, kind, size, path } = v;
  if (typeof id !== "string" || !id || typeof name !== "string" || !name || typeof mimeType !== "string" || !mimeType) return null;
  if (typeof kind !== "string" || !KINDS.has(kind)) return null;
  if (typeof size !== "number" || !Number.isSafeInteger(size) || size < 0 || !filled(path)) return null;
  return { id, name, mimeType, kind: kind as QuickAttachment["kind"], size, path };
}

/** The cleaned launch, or null for a value no workspace can run. */
export function readQuickLaunch(value: unknown): QuickLaunchRequest | null {
  if (!isRecord(value)) return null;
  const attachments: QuickAttachment[] = [];
  if (value.attachments !== undefined) {
    if (!Array.isArray(value.attachments) || value.attachments.length > MAX_QUICK_ATTACHMENTS) return null;
    for (const a of value.attachments) {
      const read = readAttachment(a);
      if (!read) return null;
      attachments.push(read);
    }
  }
  const { prompt, cwd, harness, workspaceMode, worktreeBase, worktreeCwd } = value;
  if (typeof prompt !== "string" || (!prompt.trim() && !attachments.length) || !filled(cwd)) return null;
  if (typeof harness !== "string" || !(LAUNCHABLE_HARNESSES as readonly string[]).includes(harness)) return null;
  if (harness === "fx" && attachments.length) return null;
  if (workspaceMode !== undefined && workspaceMode !== "current" && workspaceMode !== "worktree") return null;
  if ((worktreeBase !== undefined && !filled(worktreeBase)) || (worktreeCwd !== undefined && !filled(worktreeCwd))) return null;
  if (workspaceMode === "worktree" && worktreeCwd !== undefined) return null;
  if (worktreeBase !== undefined && workspaceMode !== "worktree") return null;
  const out: QuickLaunchRequest = {
    ...(workspaceMode !== undefined ? { workspaceMode } : {}),
    ...(worktreeBase !== undefined ? { worktreeBase: worktreeBase as string } : {}),
    ...(worktreeCwd !== undefined ? { worktreeCwd: worktreeCwd as string } : {}),
    prompt,
    ...(attachments.length ? { attachments } : {}),
    cwd: cwd as string,
    harness,
    reveal: value.reveal === true,
  };
  if (typeof value.model === "string" && value.model) out.model = value.model;
  if (isRecord(value.modelSettings)) {
    out.modelSettings = Object.fromEntries(Object.entries(value.modelSettings).filter((e): e is [string, string] => typeof e[1] === "string"));
  }
  if (typeof value.runtimeMode === "string" && RUNTIME_MODES.has(value.runtimeMode)) out.runtimeMode = value.runtimeMode;
  if (typeof value.remoteControl === "boolean") out.remoteControl = value.remoteControl;
  return out;
}

export interface DeliveryPorts {
  take(): Promise<unknown>;
  accept(request: QuickLaunchRequest, id: string): Promise<void>;
  ack(id: string): Promise<void>;
  /** A launch that failed for good: shown to the user, then acknowledged. */
  failedForGood(error: unknown): boolean;
  report(error: unknown): void;
  setTimer?(fn: () => void, ms: number): unknown;
  clearTimer?(handle: unknown): void;
}

/** One window's delivery loop: `run()` on every launch event and focus. */
export function createQuickLaunchDelivery(ports: DeliveryPorts) {
  const setTimer = ports.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = ports.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  let running: Promise<void> | null = null;
  let again = false;
  let disposed = false;
  let timer: unknown = null;
  let delay = FIRST_RETRY_MS;
  const accepted = new Set<string>();
  const accepting = new Map<string, Promise<void>>();

  class Invalid extends Error {}

  async function acceptOnce(request: QuickLaunchRequest, id: string): Promise<void> {
    if (accepted.has(id)) return;
    let pending = accepting.get(id);
    if (!pending) {
      pending = ports.accept(request, id).then(
        () => {
          accepted.add(id);
          accepting.delete(id);
        },
        (e) => {
          accepting.delete(id);
          throw e;
        },
      );
      accepting.set(id, pending);
    }
    await pending;
  }

  async function pass(): Promise<void> {
    for (;;) {
      const taken = await ports.take();
      if (disposed) return;
      if (taken === null || taken === undefined) {
        delay = FIRST_RETRY_MS;
        return;
      }
      const t = taken as { id?: unknown; request?: unknown };
      const request = readQuickLaunch(t.request);
      if (typeof t.id !== "string" || !t.id || !request) throw new Invalid(INVALID_QUEUED);
      const raw = t.request as Record<string, unknown>;
      if (raw.draft === true) request.draft = true;
      if (filled(raw.intent)) request.intent = raw.intent as string;
      try {
        await acceptOnce(request, t.id);
      } catch (e) {
        if (!ports.failedForGood(e)) throw e;
        ports.report(e);
      }
      if (disposed) return;
      await ports.ack(t.id);
      accepted.delete(t.id);
      delay = FIRST_RETRY_MS;
    }
  }

  async function loop(): Promise<void> {
    try {
      do {
        again = false;
        await pass();
      } while (again && !disposed);
    } catch (e) {
      ports.report(e);
      if (!disposed && !(e instanceof Invalid)) {
        const wait = delay;
        delay = Math.min(delay * 2, LAST_RETRY_MS);
        timer = setTimer(() => {
          timer = null;
          void run();
        }, wait);
      }
    } finally {
      running = null;
    }
  }

  function run(): Promise<void> {
    if (disposed) return Promise.resolve();
    again = true;
    if (running) return running;
    if (timer !== null) {
      clearTimer(timer);
      timer = null;
    }
    running = loop();
    return running;
  }

  return {
    run,
    dispose() {
      disposed = true;
      if (timer !== null) clearTimer(timer);
      timer = null;
    },
    /** The delay the next retry waits (for tests and logs). */
    get retryDelay() {
      return delay;
    },
  };
}
