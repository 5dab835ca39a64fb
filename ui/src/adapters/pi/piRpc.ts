// The RPC line protocol of Pi and omp: one request per line with an id, the
// tool's responses matched to them, everything else passed on as an event.
import { writeHarness } from "../../harness/client";
import { obj, str, type Obj } from "../../harness/pick";

// One RPC connection per child.
export class PiRpc {
  private pending = new Map<string, { resolve: (v: Obj) => void; reject: (e: Error) => void; timer?: ReturnType<typeof setTimeout>; type: string }>();
  private counter = 0;
  private closed = false;

  constructor(private sessionId: string, private label: string, private onEvent: (e: Obj) => void) {}

  send(type: string, fields: Obj = {}, options: { id?: string; timeoutMs?: number } = {}): Promise<Obj> {
    if (this.closed) return Promise.reject(new Error(`${this.label} process exited`));
    const id = options.id ?? `mc_${++this.counter}`;
    if (this.pending.has(id)) return Promise.reject(new Error(`Duplicate RPC request id: ${id}`));
    const timeoutMs = options.timeoutMs ?? 15_000;
    return new Promise<Obj>((resolve, reject) => {
      const entry: { resolve: (v: Obj) => void; reject: (e: Error) => void; timer?: ReturnType<typeof setTimeout>; type: string } = { resolve, reject, type };
      if (timeoutMs > 0) {
        entry.timer = setTimeout(() => {
          this.pending.delete(id);
          reject(new Error(`${this.label} ${type} timed out`));
        }, timeoutMs);
      }
      this.pending.set(id, entry);
      writeHarness(this.sessionId, JSON.stringify({ type, ...fields, id })).catch((e) => {
        this.drop(id);
        reject(e);
      });
    });
  }

  reply(message: Obj): Promise<unknown> {
    return writeHarness(this.sessionId, JSON.stringify(message));
  }

  drop(id: string): void {
    const e = this.pending.get(id);
    if (e?.timer) clearTimeout(e.timer);
    this.pending.delete(id);
  }

  pushLine(line: string): void {
    let m: Obj | undefined;
    try {
      m = obj(JSON.parse(line));
    } catch {
      m = undefined;
    }
    if (!m) return;
    if (m.type === "response") {
      const id = str(m.id);
      const entry = this.pending.get(id);
      if (!entry) {
        this.onEvent(m);
        return;
      }
      this.drop(id);
      if (m.success === false) entry.reject(new Error(str(m.error) || `${this.label} ${str(m.command) || entry.type} failed`));
      else entry.resolve(obj(m.data) ?? {});
      return;
    }
    this.onEvent(m);
  }

  close(): void {
    this.closed = true;
    for (const [id, e] of [...this.pending]) {
      this.drop(id);
      e.reject(new Error(`${this.label} process exited`));
    }
  }
}

/** What tells Pi and its omp fork apart. */
export interface PiDescriptor {
  id: "pi" | "omp";
  label: string;
  resumeFlag: string;
  isolationFlags: string[];
  planTools: string[];
}
