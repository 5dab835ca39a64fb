// A worker's conversation as a read-only tab beside its lead: no composer,
// the model and harness in its footer.
import { TranscriptView, useChatNoteSaving } from "../../chat";
import type { EntryBodyProps } from "../../workspace";
import { withoutEnvelope } from "../texts";
import { useOrchestrationViews } from "./context";

export function AgentTab({ entry, visible }: EntryBodyProps) {
  const views = useOrchestrationViews();
  const agent = entry.agent;
  const session = agent && views ? views.blocksOf(agent.sessionId) : undefined;
  // Notes saved from the worker's text are filed under the worker's conversation.
  const notes = useChatNoteSaving({ id: agent?.sessionId ?? "", cwd: session?.cwd ?? entry.cwd });
  if (!agent) return null;
  if (!views || !session) {
    return <div className="p-4 text-[13px] opacity-70" data-agent-tab={agent.sessionId}>This agent is no longer running. Its work is summarised in the orchestrator's conversation.</div>;
  }
  const blocks = session.blocks.map((b) => (b.role === "user" && typeof b.text === "string" ? { ...b, text: withoutEnvelope(b.text) } : b));
  return (
    <div className="flex h-full flex-col" data-agent-tab={agent.sessionId}>
      <div className="min-h-0 flex-1 overflow-auto">
        <TranscriptView blocks={blocks} sessionId={agent.sessionId} busy={!!session.busy} cwd={session.cwd} harness={session.harness} model={session.model} managed visible={visible} onSaveNote={notes.onSaveNote} onSaveSelectionNote={notes.onSaveSelectionNote} />
      </div>
      <div className="flex justify-between border-t border-edge px-3 py-1 text-[12px] opacity-70" data-agent-footer>
        <span>
          {views.modelName(session.harness, session.model ?? "")} · {views.harnessName(session.harness)}
        </span>
        <span>Run by the orchestrator · read-only</span>
      </div>
    </div>
  );
}
