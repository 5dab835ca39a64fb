// A scripted JSON-RPC tool at the other end of the harness channels: answers
// the page's requests from a table and sends notifications and requests back.
import type { FakeBridge } from "./fakeBridge";
import type { Obj } from "../pick";

export type MethodHandler = (params: Obj, peer: RpcPeer) => unknown;

export class RpcPeer {
  received: Obj[] = [];
  responses: Obj[] = [];
  private nextId = 1000;

  constructor(
    private bridge: FakeBridge,
    readonly sessionId: string,
    private methods: Record<string, MethodHandler>,
    private jsonrpc = true,
  ) {
    bridge.tool(sessionId, { onLine: (m) => this.onLine(m) });
  }

  private wrap(m: Obj): Obj {
    return this.jsonrpc ? { jsonrpc: "2.0", ...m } : m;
  }

  private onLine(message: Obj): void {
    this.received.push(message);
    if (typeof message.method !== "string") {
      this.responses.push(message);
      return;
    }
    if (message.id === undefined) {
      this.methods[message.method]?.((message.params ?? {}) as Obj, this);
      return;
    }
    const handler = this.methods[message.method];
    if (!handler) return;
    let result: unknown;
    try {
      result = handler((message.params ?? {}) as Obj, this);
    } catch (error) {
      this.send({ id: message.id, error: { code: -32000, message: (error as Error).message } });
      return;
    }
    if (result === PENDING) return;
    Promise.resolve(result).then(
      (r) => this.send({ id: message.id, result: r ?? null }),
      (e: Error) => this.send({ id: message.id, error: { code: -32000, message: e.message } }),
    );
  }

  send(message: Obj): void {
    this.bridge.stdout(this.sessionId, JSON.stringify(this.wrap(message)));
  }

  notify(method: string, params: Obj): void {
    this.send({ method, params });
  }

  request(method: string, params: Obj): number {
    const id = this.nextId++;
    this.send({ id, method, params });
    return id;
  }

  requests(method: string): Obj[] {
    return this.received.filter((m) => m.method === method);
  }

  response(id: number): Obj | undefined {
    return this.responses.find((r) => r.id === id);
  }

  // Answers a request that a handler left pending.
  reply(method: string, result: unknown): void {
    const req = [...this.received].reverse().find((m) => m.method === method && m.id !== undefined);
    if (req) this.send({ id: req.id, result });
  }
}

export const PENDING = Symbol("pending");
