// Devin's sub-agents as agent tool calls: the "run_subagent" call that starts
// one, the start and end reports in an update's _meta, and the updates of
// the sub-agent's own work, marked as children of that call for the router.
import type { HarnessEvent } from "../../harness/types";
import { obj, str, type Obj } from "../../harness/pick";

const KEEP_CALLS = 256;
const FINAL = new Set(["completed", "failed"]);

interface SubagentCall {
  callId: string;
  title: string;
  task: string;
  parent?: string;
  agentId?: string;
}

export class DevinSubagentTranslator {
  private calls: SubagentCall[] = [];
  private agents = new Map<string, { callId: string; settled: boolean }>();

  // The update as the router should see it (a sub-agent's own work marked as
  // a child of its call) and the events its _meta reports.
  prepare(params: Obj): { params: Obj; events: HarnessEvent[] } {
    const update = obj(params.update) ?? params;
    const meta = obj(update._meta) ?? obj(params._meta) ?? {};
    const events: HarnessEvent[] = [];
    this.recordCall(update);
    const started = obj(meta["cognition.ai/subagent_started"]);
    if (started) {
      const agentId = str(started.agentId);
      const title = str(started.title);
      const callId = this.link(agentId, title, str(started.task));
      events.push({ type: "tool.updated", callId, kind: "agent", ...(title ? { title } : {}), status: "in_progress" });
    }
    const completed = obj(meta["cognition.ai/subagent_completed"]);
    if (completed) {
      const agentId = str(completed.agentId);
      const agent = this.agents.get(agentId) ?? { callId: agentId, settled: false };
      agent.settled = true;
      this.agents.set(agentId, agent);
      const summary = str(completed.summary);
      events.push(
        completed.success === false
          ? { type: "tool.updated", callId: agent.callId, status: "failed", ...(summary ? { detail: summary } : {}) }
          : { type: "tool.updated", callId: agent.callId, status: "completed" },
      );
    }
    const context = obj(meta["cognition.ai/subagent_context"]);
    const parentCall = context ? this.agents.get(str(context.parentAgentId))?.callId ?? str(context.parentAgentId) : "";
    if (!parentCall) return { params, events };
    const marked = { ...update, _meta: { ...meta, parentToolCallId: parentCall } };
    return { params: params.update ? { ...params, update: marked } : marked, events };
  }

  // A "run_subagent" call's events as an agent call that keeps running while
  // its linked sub-agent has not settled.
  finish(events: HarnessEvent[]): HarnessEvent[] {
    for (const ev of events) {
      if (ev.type !== "tool.updated" && ev.type !== "tool.started") continue;
      const call = this.calls.find((c) => c.callId === ev.callId);
      if (!call) continue;
      ev.kind = "agent";
      if (call.title && !ev.title) ev.title = call.title;
      const agent = call.agentId ? this.agents.get(call.agentId) : undefined;
      if (agent && !agent.settled && FINAL.has(str(ev.status))) ev.status = "in_progress";
    }
    return events;
  }

  private recordCall(update: Obj): void {
    const call = obj(update.toolCall) ?? obj(update.tool_call) ?? update;
    const meta = { ...obj(update._meta), ...obj(call._meta) };
    if (meta["cognition.ai/inferenceToolName"] !== "run_subagent") return;
    const callId = str(call.toolCallId ?? call.tool_call_id);
    if (!callId) return;
    const input = obj(call.rawInput ?? call.raw_input) ?? {};
    const known = this.calls.find((c) => c.callId === callId);
    const title = str(input.title) || str(call.title);
    const task = str(input.task ?? input.prompt);
    if (known) {
      known.title ||= title;
      known.task ||= task;
      return;
    }
    const parent = str(obj(meta["cognition.ai/subagent_context"])?.parentAgentId) || undefined;
    this.calls.push({ callId, title, task, ...(parent ? { parent } : {}) });
    if (this.calls.length > KEEP_CALLS) this.calls.shift();
  }

  // The call a started agent belongs to: the latest unlinked call with its
  // title and task, else the latest unlinked one, else an earlier link.
  private link(agentId: string, title: string, task: string): string {
    const earlier = this.agents.get(agentId);
    const unlinked = this.calls.filter((c) => !c.agentId);
    const call =
      [...unlinked].reverse().find((c) => c.title === title && c.task === task) ?? unlinked[unlinked.length - 1];
    if (call) {
      call.agentId = agentId;
      this.agents.set(agentId, { callId: call.callId, settled: false });
      return call.callId;
    }
    const callId = earlier?.callId ?? agentId;
    this.agents.set(agentId, { callId, settled: false });
    return callId;
  }
}
