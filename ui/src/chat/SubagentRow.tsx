// A subagent call: its name, model and step count, opening to the steps it
// took (drawn as phases) and its final output.

import { useState, type ReactNode } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { toolBlockState } from "../transcript/grouping";
import { subagentTitle } from "../transcript/toolTitles";
import { ChevronDown, ChevronRight } from "../lib/icons";
import { MarkdownView } from "./markdown/MarkdownView";
import { PhaseList } from "./PhaseList";
import { ApprovalButtons, StateIcon, type OnApproval } from "./toolViews";

type Block = TranscriptBlock;

const HIDDEN_MODELS = ["", "auto", "default", "inherit", "unspecified"];

/** The run's name cut to its first sentence and 56 characters; the full name for the tooltip. */
export function subagentName(block: Block): { name: string; full: string } {
  const full = block.agentRun?.name || subagentTitle(block.tool?.title ?? block.text, "Subagent");
  let name = full.split(/(?<=[.!?])\s/)[0] ?? full;
  if (name.length > 56) name = `${name.slice(0, 55).replace(/\s+\S*$/, "")}…`;
  return { name, full };
}

/** A run's steps as transcript blocks: tool steps remember their parent block and step id for omitted output. */
export function stepBlocks(block: Block): Block[] {
  const steps = Array.isArray(block.agentRun?.steps) ? block.agentRun!.steps : [];
  return steps.map((s): Block => {
    const id = `${block.id}:${s.id}`;
    if (s.kind === "tool") {
      return {
        id,
        role: "tool",
        text: s.text,
        tool: { title: s.text, kind: s.toolKind, status: s.status, detail: s.detail, detailOmitted: (s as { detailOmitted?: boolean }).detailOmitted, preview: s.preview },
        parentBlockId: block.id,
        stepId: s.id,
      };
    }
    return { id, role: s.kind === "reasoning" ? "reasoning" : "assistant", text: s.text };
  });
}

export function SubagentRow({ block, onApproval }: { block: Block; onApproval?: OnApproval }) {
  const run = block.agentRun;
  const { name, full } = subagentName(block);
  const steps = Array.isArray(run?.steps) ? run!.steps : [];
  const tools = steps.filter((s) => s.kind === "tool");
  const failed = tools.filter((s) => ["failed", "error", "cancelled", "canceled"].includes((s.status ?? "").toLowerCase())).length;
  const state = toolBlockState(block);
  const rejected = state === "rejected";
  const meta = rejected ? "failed" : `${tools.length === 1 ? "1 step" : `${tools.length} steps`}${failed ? `, ${failed === 1 ? "1 failed" : `${failed} failed`}` : ""}`;
  const model = run?.model && !HIDDEN_MODELS.includes(run.model) ? run.model : "";
  const head = (
    <span className="flex min-w-0 items-center gap-1.5 text-[12px]" title={full}>
      <StateIcon block={block} />
      <span className={`truncate ${state === "pending" ? "shimmer-text" : ""}`}>{name}</span>
      {model && <span className="shrink-0 opacity-50" title={`Model: ${model}`}>{model}</span>}
      <span className="shrink-0 opacity-50">{meta}</span>
    </span>
  );
  const output = typeof block.tool?.detail === "string" ? block.tool.detail : "";
  if (!steps.length && !output && !block.tool?.detailOmitted) return <div className="py-1" aria-label={`Subagent: ${full}`} data-subagent>{head}</div>;
  return (
    <div className="py-1" data-subagent>
      <SubagentToggle head={head} name={name} initiallyOpen={rejected}>
        {steps.length > 0 && <PhaseList blocks={stepBlocks(block)} done={state !== "pending"} onApproval={onApproval} />}
        {output && (rejected ? <pre className="whitespace-pre-wrap text-[12px] text-red-400">{output}</pre> : <MarkdownView text={output} />)}
      </SubagentToggle>
      <ApprovalButtons block={block} onApproval={onApproval} />
    </div>
  );
}

function SubagentToggle({ head, name, initiallyOpen, children }: { head: ReactNode; name: string; initiallyOpen: boolean; children: ReactNode }) {
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <>
      <button type="button" className="flex w-full min-w-0 items-center gap-1 text-left" aria-expanded={open} aria-label={`${open ? "Hide" : "Show"} ${name}'s work`} onClick={() => setOpen((o) => !o)}>
        {head}
        {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
      </button>
      {open && <div className="border-l border-edge pl-3">{children}</div>}
    </>
  );
}

export function SubagentList({ blocks, onApproval }: { blocks: Block[]; onApproval?: OnApproval }) {
  return <div data-subagent-list>{blocks.map((b) => <SubagentRow key={b.id} block={b} onApproval={onApproval} />)}</div>;
}
