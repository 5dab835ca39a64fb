// A plan the agent proposed, opened in an editor pane: read as rendered
// markdown or edited as its source, and built here or with another agent or
// model. It follows the session it belongs to.

import { useState, useSyncExternalStore } from "react";
import { currentSessionHost, type EntryBodyProps } from "../workspace";
import { buildPlan, editPlan, planLocked } from "../turns";
import { Wrench } from "../lib/icons";
import { MarkdownView } from "./markdown/MarkdownView";
import { BuildTargetPicker } from "./PlanCard";

const none = () => () => undefined;

export function PlanView({ entry }: EntryBodyProps) {
  const { sessionId, blockId } = entry.plan!;
  const host = currentSessionHost();
  const session = useSyncExternalStore(host?.subscribe ?? none, () => host?.session(sessionId));
  const [source, setSource] = useState(false);
  const block = session?.blocks.find((b) => b.id === blockId && b.role === "plan");
  if (!session || !block) return <div className="p-4 text-[13px] opacity-70" data-plan-view-missing>This plan is no longer in the session.</div>;
  const text = typeof block.text === "string" ? block.text : "";
  const status = block.plan?.status;
  const locked = planLocked(block);
  const label = status === "building" ? "Building…" : status === "built" ? "Built" : "Build";
  const disabled = !!session.busy || !text.trim() || locked;
  const tab = (on: boolean, name: string, pick: () => void) => (
    <button type="button" role="tab" aria-selected={on} className={`rounded px-2 py-0.5 ${on ? "bg-white/10" : "opacity-60 hover:opacity-100"}`} onClick={pick}>
      {name}
    </button>
  );
  return (
    <div className="flex h-full min-h-0 flex-col" data-plan-view={blockId}>
      <div className="flex items-center gap-2 border-b border-edge px-3 py-1.5 text-[12px]">
        <div role="tablist" aria-label="Plan view" className="flex gap-1">
          {tab(!source, "Preview", () => setSource(false))}
          {tab(source, "Markdown", () => setSource(true))}
        </div>
        <span className="flex-1" />
        <span className="flex items-center rounded-md border border-edge">
          <button type="button" className="flex items-center gap-1 px-2 py-0.5 disabled:opacity-40" disabled={disabled} onClick={() => buildPlan(sessionId, blockId)} data-plan-view-build>
            <Wrench size={12} aria-hidden /> {label}
          </button>
          <BuildTargetPicker harness={session.harness} model={session.model} settings={session.modelSettings} disabled={disabled} onPick={(pick) => buildPlan(sessionId, blockId, pick)} />
        </span>
      </div>
      {source ? (
        <textarea
          aria-label="Plan markdown"
          className="min-h-0 flex-1 resize-none bg-transparent p-3 font-mono text-[12px] outline-none"
          value={text}
          readOnly={locked || !!session.busy}
          onChange={(e) => editPlan(sessionId, blockId, e.target.value)}
        />
      ) : (
        <div className="min-h-0 flex-1 overflow-auto p-3">
          <MarkdownView text={text} streaming={!!block.streaming} cwd={session.cwd} />
        </div>
      )}
    </div>
  );
}
