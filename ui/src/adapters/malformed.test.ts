// Malformed members read as defaults: no translator or the reducer throws on
// shapes the tools should never send but might.
import { applyHarnessEvents, startTurn } from "../transcript/reducer";
import { classifyShellCommand } from "../transcript/shellClassify";
import { buildToolPreview } from "../transcript/toolTitles";
import { translateAcpUpdate } from "./acp/acpPresentation";
import { cursorSubagentRunEvents, type CursorSubagentRun } from "./acp/cursorStore";
import { devinModelFamilies } from "./acp/devinModels";
import { DevinSubagentTranslator } from "./acp/devinSubagents";
import { grokModelCatalogue, parseGrokModelListing } from "./acp/grokCatalog";
import { translateClaudeTranscriptLine, newTranscriptCursor, parseControlRequest, claudeTurnResult } from "./claude/claudeStream";
import { translateCodexNotification, codexApprovalRequest } from "./codex/codexTranslate";
import { OpenCodeV2Translator } from "./opencode/openCodeClient";
import type { HarnessEvent } from "../harness/types";

const odd: unknown[] = [null, undefined, 0, -1, NaN, "", "x", [], [null], {}, { content: 5 }, { item: "x" }, { update: [] }, { toolCall: 7 }, { tokenUsage: { last: "1" } }, true];

describe("malformed input", () => {
  it.each(["cursor", "fx", "cline", "grok", "hermes", "devin"] as const)("ACP %s updates", (flavor) => {
    for (const value of odd) {
      for (const kind of ["agent_message_chunk", "tool_call", "tool_call_update", "plan", "usage_update", "tool_call_delta_chunk", "whatever"]) {
        expect(() => translateAcpUpdate({ update: { sessionUpdate: kind, content: value, toolCallId: value, rawInput: value, entries: value, usage: value } }, flavor)).not.toThrow();
      }
      expect(() => translateAcpUpdate(value, flavor)).not.toThrow();
    }
  });

  it("Cursor runs, Devin sub-agents and model lists, Grok catalogues", () => {
    const devin = new DevinSubagentTranslator();
    for (const value of odd) {
      const run = { toolCallId: "t", agentId: value, revision: value, agentType: value, model: value, prompt: value, steps: [value, { kind: "tool", args: value, output: value, toolName: value }] };
      expect(() => cursorSubagentRunEvents(run as unknown as CursorSubagentRun, value as string)).not.toThrow();
      const meta = { "cognition.ai/subagent_started": value, "cognition.ai/subagent_completed": value, "cognition.ai/subagent_context": value, "cognition.ai/inferenceToolName": "run_subagent" };
      expect(() => devin.finish(devin.prepare({ update: { sessionUpdate: "tool_call", toolCallId: "c", rawInput: value, _meta: meta } }).events)).not.toThrow();
      expect(() => grokModelCatalogue({ models: { availableModels: [value, { id: "m", reasoningEfforts: [value] }] }, _meta: value })).not.toThrow();
      expect(() => devinModelFamilies([{ value: "fusion-a-sidekick-b", label: String(value) }, { value: "x", label: String(value) }])).not.toThrow();
    }
    expect(() => parseGrokModelListing("* \n- \n+")).not.toThrow();
  });

  it("Codex notifications and approvals", () => {
    const methods = ["item/started", "item/completed", "turn/completed", "turn/aborted", "thread/tokenUsage/updated", "error", "turn/plan/updated", "item/fileChange/patchUpdated", "warning"];
    for (const m of methods) for (const value of odd) {
      expect(() => translateCodexNotification(m, value)).not.toThrow();
      expect(() => translateCodexNotification(m, { item: { id: "i", type: "commandExecution", command: value, commandActions: value }, turn: value, plan: value, tokenUsage: value })).not.toThrow();
    }
    for (const value of odd) expect(() => codexApprovalRequest("item/commandExecution/requestApproval", value, "r")).not.toThrow();
  });

  it("Claude lines and transcript records", () => {
    for (const value of odd) {
      expect(() => parseControlRequest({ type: "control_request", request_id: "r", request: value })).not.toThrow();
      expect(() => claudeTurnResult({ subtype: "error", errors: value })).not.toThrow();
      expect(() => translateClaudeTranscriptLine(JSON.stringify({ uuid: "u", type: "assistant", message: { content: [value] } }), newTranscriptCursor())).not.toThrow();
    }
  });

  it("OpenCode v2 events", () => {
    const tr = new OpenCodeV2Translator();
    for (const type of ["session.step.started", "session.text.delta", "session.tool.success", "session.retry.scheduled", "session.created"]) {
      for (const value of odd) expect(() => tr.translate(type, { sessionID: value, messageID: value, toolCallID: value, content: value } as Record<string, unknown>)).not.toThrow();
    }
  });

  it("the reducer, previews and the shell classifier", () => {
    const types = ["message.delta", "tool.started", "tool.updated", "agent.step", "approval.requested", "tasks.updated", "plan", "usage", "context", "status", "session.error", "externalTurn.event", "turn.model"];
    const events: HarnessEvent[] = [];
    for (const type of types) for (const value of odd) events.push({ type, text: value, callId: value, items: value, preview: value, turn: value, used: value, key: value, message: value, event: value } as HarnessEvent);
    expect(() => applyHarnessEvents(startTurn({ id: "s", harness: "codex", cwd: "/w", blocks: [] }, "x"), events)).not.toThrow();
    for (const value of odd) {
      expect(() => buildToolPreview({ input: value, content: value, locations: value } as Record<string, unknown>)).not.toThrow();
      expect(() => classifyShellCommand(value as string)).not.toThrow();
    }
  });
});
