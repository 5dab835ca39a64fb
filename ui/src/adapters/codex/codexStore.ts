// The orvo Codex store before an orvo's Codex thread runs: the private home is
// prepared, and a thread that so far lives only in the account's normal Codex
// home is moved over through a short-lived app-server on that home (read,
// archived there, its files copied by the core). The result is the Codex
// configuration to start the orvo thread with and whether the private home
// holds the thread.
import { codexOrvoStoreCopy, codexOrvoStorePrepare } from "../../harness/client";
import { startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { errorMessage } from "../../harness/errors";
import { JsonRpcLineClient } from "../lineClient";
import { obj, str, type Obj } from "../../harness/pick";
import { isThreadNotFound } from "./codexTranslate";

export interface CodexStoreRequest {
  sessionId: string;
  /** The Codex executable; resolved when missing. */
  path?: string;
  cwd: string;
  providerAccountId?: string;
  threadId?: string;
  migrationOnly?: boolean;
}

export interface CodexStoreResult {
  config: Obj;
  hasThread: boolean;
}

const REQUEST_TIMEOUT_MS = 30_000;
const SOURCE_KINDS = ["cli", "vscode", "exec", "appServer", "subAgent", "unknown"];

/** Every null member dropped, at every depth (null array elements too). */
export function withoutNulls(value: unknown): unknown {
  if (Array.isArray(value)) return value.filter((v) => v !== null).map(withoutNulls);
  if (value && typeof value === "object") {
    const out: Obj = {};
    for (const [k, v] of Object.entries(value as Obj)) if (v !== null) out[k] = withoutNulls(v);
    return out;
  }
  return value;
}

const isArchivedPath = (path: string) => path.replace(/\\/g, "/").split("/").includes("archived_sessions");

async function migrate(request: CodexStoreRequest, home: string): Promise<CodexStoreResult> {
  const account = request.providerAccountId || "default";
  const session = `${request.sessionId}:codex-store:${account}`;
  let exited = false;
  const client = new JsonRpcLineClient(
    session,
    {
      onRequest: (id, method) => {
        if (method === "currentTime/read") void client.respond(id, { currentTimeAt: Math.floor(Date.now() / 1000) });
        else void client.respondError(id, { code: -32601, message: `Unsupported storage request: ${method}` });
      },
    },
    { includeJsonrpc: false, label: "codex-store" },
  );
  const call = <T = unknown>(method: string, params?: unknown) => {
    if (exited) return Promise.reject(new Error("Codex storage connection exited"));
    return client.request<T>(method, params, REQUEST_TIMEOUT_MS);
  };
  let proc: ToolProcess | undefined;
  let archived: string | undefined;
  try {
    proc = await startToolProcess({
      sessionId: session,
      provider: "codex",
      command: request.path,
      args: ["app-server"],
      cwd: request.cwd,
      account: { provider: "codex", id: account },
      onLine: (line) => client.pushLine(line),
      onExit: () => {
        exited = true;
        client.close(new Error("Codex storage connection exited"));
      },
    });
    await call("initialize", { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } });
    await client.notify("initialized");
    const normal = obj(obj(await call("config/read", { cwd: request.cwd }))?.config) ?? {};
    const config = { ...(withoutNulls(normal) as Obj), sqlite_home: home };
    if (!request.threadId) return { config, hasThread: false };
    const threadId = request.threadId;
    let thread: Obj | undefined;
    try {
      thread = obj(obj(await call("thread/read", { threadId, includeTurns: false }))?.thread);
    } catch (error) {
      if (isThreadNotFound(error)) return { config, hasThread: false };
      throw error;
    }
    const rootPath = str(thread?.path);
    if (!rootPath) throw new Error("Codex did not return the saved Orvo context");
    const descendants = new Map<string, Obj>();
    for (const archivedList of [false, true]) {
      let cursor: string | undefined;
      do {
        const page = obj(
          await call("thread/list", {
            ancestorThreadId: str(thread?.id) || threadId,
            sourceKinds: SOURCE_KINDS,
            modelProviders: [],
            archived: archivedList,
            limit: 100,
            ...(cursor ? { cursor } : {}),
          }),
        );
        for (const item of Array.isArray(page?.data) ? page.data : []) {
          const id = str(obj(item)?.id);
          if (id) descendants.set(id, obj(item)!);
        }
        cursor = str(page?.nextCursor) || undefined;
      } while (cursor);
    }
    if (!isArchivedPath(rootPath)) {
      await call("thread/archive", { threadId });
      archived = threadId;
    }
    const paths: string[] = [];
    for (const id of [threadId, ...descendants.keys()]) {
      const path = str(obj(obj(await call("thread/read", { threadId: id, includeTurns: false }))?.thread)?.path);
      if (!path) throw new Error("Codex did not retain a Orvo thread file");
      paths.push(path);
    }
    const sqliteHome = typeof normal.sqlite_home === "string" ? normal.sqlite_home : undefined;
    await codexOrvoStoreCopy(account, threadId, paths, sqliteHome);
    return { config, hasThread: true };
  } catch (error) {
    if (archived) await call("thread/unarchive", { threadId: archived }).catch(() => undefined);
    throw error instanceof Error ? error : new Error(errorMessage(error));
  } finally {
    client.close(new Error("Codex storage connection closed"));
    await stopToolProcess(proc);
  }
}

async function connect(request: CodexStoreRequest): Promise<CodexStoreResult> {
  const prepared = await codexOrvoStorePrepare(request.providerAccountId, request.threadId);
  if (request.migrationOnly && prepared.hasThread) return { config: {}, hasThread: true };
  const result = await migrate(prepared.hasThread ? { ...request, threadId: undefined } : request, prepared.home);
  return prepared.hasThread ? { ...result, hasThread: true } : result;
}

const pending = new Map<string, { threadId?: string; migrationOnly: boolean; result: Promise<CodexStoreResult> }>();

/** One connection per account and session at a time; an equal request shares the pending one. */
export function codexStoreConnection(request: CodexStoreRequest): Promise<CodexStoreResult> {
  const key = `${request.providerAccountId || "default"}:${request.sessionId}`;
  const migrationOnly = !!request.migrationOnly;
  const current = pending.get(key);
  if (current && current.threadId === request.threadId && current.migrationOnly === migrationOnly) return current.result;
  const before = current?.result.catch(() => undefined) ?? Promise.resolve();
  const result = before.then(() => connect(request));
  const entry = { threadId: request.threadId, migrationOnly, result };
  pending.set(key, entry);
  const settle = () => {
    if (pending.get(key) === entry) pending.delete(key);
  };
  result.then(settle, settle);
  return result;
}
