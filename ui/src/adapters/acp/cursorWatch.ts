// While a Cursor prompt runs: the progress of its subagents read from
// Cursor's own store about once a second, and the tool calls that came over
// the protocol without their arguments completed from the same store.
import type { HarnessEvent } from "../../harness/types";
import type { PromptWatch } from "./acpAdapter";
import { buildToolPreview, isGenericToolWord, rawToolCallTitle, type ToolPreview } from "../../transcript/toolTitles";
import {
  cleanSubagentTitle,
  CURSOR_STORE_ID_LIMIT,
  cursorSubagentRunEvents,
  cursorToolKind,
  fetchCursorSubagentRuns,
  fetchCursorToolCalls,
  listOrEmpty,
  type CursorSubagentRun,
  type CursorToolCall,
} from "./cursorStore";
import { obj, str, type Obj } from "../../harness/pick";
import { sleep } from "../../lib/sleep";

export const RUN_POLL_MS = 1000;
export const AFTER_PROMPT_POLL_MS = 500;
export const AFTER_PROMPT_POLLS = 4;
export const MAX_DETAIL_ATTEMPTS = 20;

// The wait before the next lookup of waiting tool calls: short while every
// call is new, longer once the least-asked one has been asked a few times.
export function detailRetryDelay(fewestAttempts: number): number {
  if (fewestAttempts < 4) return 100;
  if (fewestAttempts < 12) return 300;
  return 1000;
}

const NO_DETAILS_KINDS = new Set(["think", "tasks"]);
const PATH_OR_QUERY_KINDS = new Set(["read", "edit", "search"]);

// Whether a tool event leaves its call without a readable title, path or query.
function lacksDetails(ev: HarnessEvent, kind: string, title: string): boolean {
  if (kind === "agent") return !cleanSubagentTitle(title);
  if (NO_DETAILS_KINDS.has(kind)) return false;
  const preview = obj(ev.preview) as ToolPreview | undefined;
  if (preview?.path || preview?.query) return false;
  // File and search tools are told by their path or query; others by a title
  // that says more than the tool's kind.
  return PATH_OR_QUERY_KINDS.has(kind) || !title.trim() || isGenericToolWord(title);
}

interface WatchHost {
  // The agent protocol's session id (Cursor's chat id).
  chatId(): string;
  // Whether events may still reach the transcript.
  open(): boolean;
  emit(events: HarnessEvent[]): void;
}

export class CursorStoreWatch implements PromptWatch {
  private generation = 0;
  private agents = new Map<string, string>(); // call id -> title, in the order they appeared
  private runs = new Map<string, CursorSubagentRun>();
  private revisions: Record<string, string> = {};
  private poller?: ReturnType<typeof setInterval>;
  private polling = false;
  private waiting = new Map<string, { attempts: number; kind: string }>();
  private settled = new Set<string>();
  private detailTimer?: ReturnType<typeof setTimeout>;
  private disposed = false;

  constructor(private host: WatchHost) {}

  // A new prompt: what the last one knew about its subagents is dropped.
  promptStarted(): void {
    this.generation++;
    this.agents.clear();
    this.runs.clear();
    this.revisions = {};
    this.stopPoller();
    this.poller = setInterval(() => void this.refresh(), RUN_POLL_MS);
  }

  // The prompt ended: one refresh now, then a few more in the background.
  async promptEnded(): Promise<void> {
    this.stopPoller();
    const generation = this.generation;
    await this.refresh();
    void (async () => {
      for (let i = 0; i < AFTER_PROMPT_POLLS; i++) {
        await sleep(AFTER_PROMPT_POLL_MS);
        if (generation !== this.generation || this.disposed) return;
        await this.refresh();
      }
    })();
  }

  dispose(): void {
    this.disposed = true;
    this.generation++;
    this.stopPoller();
    if (this.detailTimer) clearTimeout(this.detailTimer);
    this.detailTimer = undefined;
    this.waiting.clear();
  }

  // Every tool event the adapter emits passes here.
  observe(ev: HarnessEvent): void {
    if (ev.type !== "tool.updated" && ev.type !== "tool.started") return;
    const callId = str(ev.callId);
    if (!callId) return;
    const kind = str(ev.kind);
    const title = str(ev.title);
    if (kind === "agent") {
      const known = this.agents.get(callId);
      if (known === undefined || (title && !cleanSubagentTitle(known))) this.agents.set(callId, title || known || "");
    }
    if (this.settled.has(callId)) return;
    if (lacksDetails(ev, kind, title)) {
      if (!this.waiting.has(callId)) this.waiting.set(callId, { attempts: 0, kind });
      this.scheduleDetails();
    } else if (this.waiting.delete(callId)) this.settled.add(callId);
  }

  private stopPoller(): void {
    if (this.poller) clearInterval(this.poller);
    this.poller = undefined;
  }

  private async refresh(): Promise<void> {
    if (this.polling || this.disposed || !this.agents.size) return;
    const generation = this.generation;
    const ids = [...this.agents.keys()].slice(-CURSOR_STORE_ID_LIMIT);
    this.polling = true;
    let runs: CursorSubagentRun[];
    try {
      runs = await listOrEmpty(() => fetchCursorSubagentRuns(this.host.chatId(), ids, { ...this.revisions }));
    } finally {
      this.polling = false;
    }
    if (generation !== this.generation || this.disposed || !this.host.open()) return;
    for (const run of runs) {
      if (!this.agents.has(run.toolCallId)) continue;
      this.revisions[run.agentId] = String(run.revision);
      this.runs.set(run.toolCallId, run);
      this.host.emit(cursorSubagentRunEvents(run, this.agents.get(run.toolCallId)));
    }
  }

  private scheduleDetails(): void {
    if (this.detailTimer || this.disposed || !this.waiting.size) return;
    const fewest = Math.min(...[...this.waiting.values()].map((w) => w.attempts));
    this.detailTimer = setTimeout(() => {
      this.detailTimer = undefined;
      void this.lookUpDetails();
    }, detailRetryDelay(fewest));
  }

  private async lookUpDetails(): Promise<void> {
    const ids = [...this.waiting.keys()].slice(0, CURSOR_STORE_ID_LIMIT);
    for (const id of ids) this.waiting.get(id)!.attempts++;
    const calls = await listOrEmpty(() => fetchCursorToolCalls(this.host.chatId(), ids));
    if (this.disposed) return;
    const events: HarnessEvent[] = [];
    for (const call of calls) {
      const waiting = this.waiting.get(call.toolCallId);
      if (!waiting) continue;
      this.waiting.delete(call.toolCallId);
      this.settled.add(call.toolCallId);
      const ev = detailsEvent(call, waiting.kind);
      if (ev) events.push(ev);
    }
    for (const [id, w] of [...this.waiting]) {
      if (w.attempts >= MAX_DETAIL_ATTEMPTS) this.waiting.delete(id);
    }
    if (events.length && this.host.open()) this.host.emit(events);
    this.scheduleDetails();
  }
}

// The title, kind and preview a stored tool call gives its transcript entry.
function detailsEvent(call: CursorToolCall, knownKind: string): HarnessEvent | undefined {
  const args = obj(call.args) ?? {};
  const kind = cursorToolKind(call.toolName, knownKind || undefined) ?? "other";
  if (kind === "agent") {
    const title = cleanSubagentTitle(str(args.description));
    return title ? { type: "tool.updated", callId: call.toolCallId, kind, title } : undefined;
  }
  const name = str(call.toolName) || "Tool";
  const ev: HarnessEvent = { type: "tool.updated", callId: call.toolCallId, kind, title: rawToolCallTitle(name, kind, args) };
  const preview = buildToolPreview({ title: name, name, kind, rawInput: args });
  if (preview) ev.preview = preview;
  return ev;
}
