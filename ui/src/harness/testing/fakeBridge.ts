// A stand-in for the program's bridge at the process boundary: records the
// commands the page sends, answers them through per-command handlers, and
// lets a test play the core's harness events back into the page.

type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface Call {
  name: string;
  args: Record<string, unknown>;
}

export interface ScriptedTool {
  // Called with every parsed JSON line the page writes to the tool's stdin.
  onLine?: (message: Record<string, unknown>, raw: string) => void;
  onClose?: () => void;
}

export class FakeBridge {
  calls: Call[] = [];
  private handlers = new Map<string, Handler>();
  private listeners = new Map<string, Set<(p: unknown) => void>>();
  private tools = new Map<string, ScriptedTool>();
  private nextPid = 4000;
  pids = new Map<string, number>();
  written = new Map<string, string[]>();

  constructor() {
    this.handle("harness_spawn", (args) => {
      const pid = this.nextPid++;
      this.pids.set(String(args.sessionId), pid);
      return pid;
    });
    this.handle("harness_write", (args) => {
      const session = String(args.sessionId);
      const line = String(args.line);
      const list = this.written.get(session) ?? [];
      list.push(line);
      this.written.set(session, list);
      const tool = this.tools.get(session);
      if (tool?.onLine) {
        for (const part of line.split("\n")) {
          if (!part.trim()) continue;
          let parsed: Record<string, unknown> | null = null;
          try {
            parsed = JSON.parse(part);
          } catch {
            parsed = null;
          }
          if (parsed) queueMicrotask(() => tool.onLine!(parsed!, part));
        }
      }
      if (args.close && tool?.onClose) queueMicrotask(() => tool.onClose!());
      return null;
    });
    for (const name of ["harness_kill", "harness_kill_all", "control_authorize_turn", "control_turn_finished", "harness_sse_close"]) {
      this.handle(name, () => null);
    }
  }

  install(): this {
    window.__ORVEX__ = {
      invoke: async (name: string, args?: unknown) => {
        const a = (args ?? {}) as Record<string, unknown>;
        this.calls.push({ name, args: a });
        const h = this.handlers.get(name);
        if (!h && name.startsWith("harness_resolve_")) return `/usr/bin/${name.slice("harness_resolve_".length)}`;
        if (!h) throw new Error(`unexpected command ${name}`);
        return h(a);
      },
      listen: (name: string, handler: (payload: unknown) => void) => {
        let set = this.listeners.get(name);
        if (!set) {
          set = new Set();
          this.listeners.set(name, set);
        }
        set.add(handler);
        return () => set!.delete(handler);
      },
    };
    return this;
  }

  handle(name: string, handler: Handler): void {
    this.handlers.set(name, handler);
  }

  emit(name: string, payload: unknown): void {
    for (const h of [...(this.listeners.get(name) ?? [])]) h(payload);
  }

  listenerCount(name: string): number {
    return this.listeners.get(name)?.size ?? 0;
  }

  // Plays lines as the tool's stdout.
  stdout(sessionId: string, ...lines: (string | Record<string, unknown>)[]): void {
    this.emit("harness-stdout", { sessionId, lines: lines.map((l) => (typeof l === "string" ? l : JSON.stringify(l))) });
  }

  stderr(sessionId: string, line: string): void {
    this.emit("harness-stderr", { sessionId, line });
  }

  exit(sessionId: string, code: number | null, pid = this.pids.get(sessionId)): void {
    this.emit("harness-exit", { sessionId, code, pid });
  }

  tool(sessionId: string, tool: ScriptedTool): void {
    this.tools.set(sessionId, tool);
  }

  commands(name: string): Call[] {
    return this.calls.filter((c) => c.name === name);
  }

  // Parsed JSON lines the page wrote to a session's stdin.
  sent(sessionId: string): Record<string, unknown>[] {
    return (this.written.get(sessionId) ?? []).flatMap((l) =>
      l
        .split("\n")
        .filter((x) => x.trim())
        .map((x) => JSON.parse(x) as Record<string, unknown>),
    );
  }
}

export async function flush(times = 10): Promise<void> {
  for (let i = 0; i < times; i++) await new Promise<void>((r) => setTimeout(r, 0));
}

// Installs a fresh fake bridge and a clean harness client around each test.
export function useFakeBridge(reset: () => void): () => FakeBridge {
  let bridge: FakeBridge;
  beforeEach(() => {
    reset();
    bridge = new FakeBridge().install();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ORVEX__;
  });
  return () => bridge;
}

// Waits, on real time, until the condition holds (for code that polls on timers).
export async function until(condition: () => boolean, timeoutMs = 20_000): Promise<void> {
  const start = Date.now();
  while (!condition()) {
    if (Date.now() - start > timeoutMs) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 10));
  }
}
