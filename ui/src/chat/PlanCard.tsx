// A plan the agent proposed: its title and summary, opening it in a pane and
// building it here or with another agent tool or model.

import type { TranscriptBlock } from "../transcript/reducer";
import { planSummary, planTitle } from "../transcript/planText";
import { LoaderCircle, PanelRight, Wrench } from "../lib/icons";
import { AgentModelPicker, PICKER_VARIANTS, type AgentPick } from "./pickers/AgentModelPicker";

export interface PlanActions {
  onOpenPlan?: (blockId: string) => void;
  onBuildPlan?: (blockId: string, pick?: AgentPick) => void;
  planBusy?: boolean;
  planHarness?: string;
  planModel?: string;
  planModelSettings?: Record<string, string>;
  /** Building with another agent tool or model is offered (default true). */
  planBuildTargets?: boolean;
}

/** The build button's companion: build with another agent tool or model. */
export function BuildTargetPicker(p: { harness: string; model?: string; settings?: Record<string, string>; disabled: boolean; onPick: (pick: AgentPick) => void }) {
  return (
    <AgentModelPicker
      {...PICKER_VARIANTS.build}
      icon={<span className="text-[10px]">▾</span>}
      triggerClassName="border-l border-edge px-1 py-0.5 opacity-70 hover:opacity-100 disabled:opacity-30"
      from={p.harness}
      fromModel={p.model}
      fromSettings={p.settings}
      includeCurrent
      disabled={p.disabled}
      onPick={p.onPick}
    />
  );
}

export function PlanCard({ block, ...a }: { block: TranscriptBlock } & PlanActions) {
  const text = typeof block.text === "string" ? block.text : "";
  const streaming = !!block.streaming || block.plan?.status === "streaming";
  const status = block.plan?.status;
  const label = status === "building" ? "Building…" : status === "built" ? "Built" : "Build";
  const disabled = !!a.planBusy || streaming || !text.trim() || status === "building" || status === "built";
  return (
    <div className="my-2 rounded-lg border border-edge px-3 py-2" data-plan-card={block.id}>
      <div className="flex items-center gap-2">
        {streaming && <LoaderCircle size={12} className="shrink-0 animate-spin opacity-70" aria-hidden />}
        <div className="min-w-0 flex-1 truncate text-[13px] font-medium">{planTitle(text)}</div>
        {a.onOpenPlan && (
          <button type="button" className="flex items-center gap-1 rounded px-1.5 py-0.5 text-[12px] opacity-70 hover:bg-white/5 hover:opacity-100" title="Open in pane" aria-label="Open plan in pane" onClick={() => a.onOpenPlan!(block.id)}>
            <PanelRight size={12} aria-hidden /> Open
          </button>
        )}
        {a.onBuildPlan && (
          <span className="flex items-center rounded-md border border-edge">
            <button type="button" className="flex items-center gap-1 px-2 py-0.5 text-[12px] disabled:opacity-40" title="Build this plan" disabled={disabled} onClick={() => a.onBuildPlan!(block.id)} data-plan-build>
              <Wrench size={12} aria-hidden /> {label}
            </button>
            {a.planHarness && a.planBuildTargets !== false && (
              <BuildTargetPicker harness={a.planHarness} model={a.planModel} settings={a.planModelSettings} disabled={disabled} onPick={(pick) => a.onBuildPlan!(block.id, pick)} />
            )}
          </span>
        )}
      </div>
      {planSummary(text) && <div className="mt-1 line-clamp-3 text-[12px] opacity-70">{planSummary(text)}</div>}
    </div>
  );
}
