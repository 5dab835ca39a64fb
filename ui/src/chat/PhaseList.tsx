// A run of a turn's steps drawn as phases: each phase a toggle labelled by
// its headline or summary, its steps entering one after another while the
// agent works, and the rows of thinking, notes, interjections and tools; a
// subagent call among them opens to the steps it took (drawn as phases again)
// and its final output.

import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { toolBlockState } from "../transcript/grouping";
import { subagentTitle } from "../transcript/toolTitles";
import { phaseLabel, phases, severalParagraphs, textSummary, type Phase, type PhaseKind } from "../transcript/phases";
import { Bot, Bulb, ChevronDown, ChevronRight, Pencil, Search, StickyNote, Terminal, Wrench } from "../lib/icons";
import { MarkdownView } from "./markdown/MarkdownView";
import { useStepPacing } from "./stepPacing";
import { ApprovalButtons, StateIcon, ToolCallView, type OnApproval, type ToolActions } from "./toolViews";
import { appCliCallLabel as appCommandOf } from "../transcript/appCall";

type Block = TranscriptBlock;

const textOf = (b: Block) => (typeof b.text === "string" ? b.text : "");

const KIND_ICONS: Record<PhaseKind, typeof Bot> = { think: Bulb, note: StickyNote, edit: Pencil, run: Terminal, research: Search, agent: Bot, other: Wrench };

function KindIcon({ phase }: { phase: Phase }) {
  const tools = phase.steps.filter((s) => s.role === "tool" || s.role === "approval");
  if (tools.length && tools.every((s) => appCommandOf(s))) return <img src="/orvex.png" alt="" aria-hidden className="size-3 shrink-0" />;
  const Icon = KIND_ICONS[phase.kind] ?? Wrench;
  return <Icon size={12} aria-hidden className="shrink-0 opacity-60" />;
}

export function Shimmer({ text, live, duration = 1.6 }: { text: string; live: boolean; duration?: number }) {
  if (!live) return <span className="truncate">{text}</span>;
  return (
    <span className="shimmer-text truncate" style={{ "--spread": `${text.length * 2}px`, "--shimmer-duration": `${duration}s` } as React.CSSProperties}>
      {text}
    </span>
  );
}

function Disclosure({ label, openLabel, closeLabel, children, className, pulse }: { label: string; openLabel: string; closeLabel: string; children: () => ReactNode; className?: string; pulse?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <div className={className}>
      <button type="button" className="flex min-w-0 max-w-full items-center gap-1.5 text-left text-[12px] opacity-70 hover:opacity-100" aria-expanded={open} aria-label={open ? closeLabel : openLabel} onClick={() => setOpen((o) => !o)}>
        {open ? <ChevronDown size={11} aria-hidden className="shrink-0" /> : <ChevronRight size={11} aria-hidden className="shrink-0" />}
        <span className={`truncate ${pulse ? "zen-thinking-pulse" : ""}`}>{label}</span>
      </button>
      {open && <div className="pl-4 pt-1">{children()}</div>}
    </div>
  );
}

const SEVERITY: Record<string, { label: string; className: string }> = {
  blocker: { label: "Blocker", className: "text-red-400" },
  concern: { label: "Concern", className: "text-amber-400" },
  nit: { label: "Nit", className: "opacity-70" },
};

export function interjectionName(b: Block): string {
  const type = b.interjection?.customType;
  return type === "advisor" ? "Advisor" : type === "custom" || !type ? "Notice" : type;
}

export function SeverityMark({ block }: { block: Block }) {
  const s = SEVERITY[block.interjection?.severity ?? ""];
  return s ? <span className={s.className}>{s.label}</span> : null;
}

/** One row of a turn's work. */
export function StepView({ block, ...actions }: { block: Block } & ToolActions) {
  const text = textOf(block);
  if (block.role === "reasoning") {
    const summary = textSummary(text) || "Thinking";
    return (
      <Disclosure className="py-0.5" label={summary} openLabel={`Show thinking: ${summary}`} closeLabel="Hide thinking" pulse={!!block.streaming}>
        {() => <MarkdownView text={text} className="agent-reasoning" />}
      </Disclosure>
    );
  }
  if (block.role === "system" && block.interjection) {
    const summary = textSummary(text);
    return (
      <Disclosure className="py-0.5" label={`${interjectionName(block)} ${SEVERITY[block.interjection.severity ?? ""]?.label ?? ""} · ${summary}`.replace(/\s+·/, " ·")} openLabel={`Show ${interjectionName(block)}: ${summary}`} closeLabel={`Hide ${interjectionName(block)}`}>
        {() => <MarkdownView text={text} />}
      </Disclosure>
    );
  }
  if (block.role === "system") return <div className="truncate py-0.5 text-[12px] opacity-60">{text}</div>;
  if (block.role === "assistant") {
    const summary = textSummary(text);
    return (
      <Disclosure className="py-0.5" label={summary} openLabel={`Agent said: ${summary}`} closeLabel="Hide the full note">
        {() => <MarkdownView text={text} linkPreviews />}
      </Disclosure>
    );
  }
  if (block.agentRun) return <SubagentRow block={block} onApproval={actions.onApproval} />;
  return <ToolCallView block={block} compact {...actions} />;
}

const awaiting = (b: Block) => !!b.approval && !b.approval.decided;

/** The steps of a phase, entering one after another while it is active. */
function PacedSteps({ steps, active, actions }: { steps: Block[]; active: boolean; actions: ToolActions }) {
  const ids = steps.map((s) => s.id);
  const pacing = useStepPacing(ids, active);
  return (
    <>
      {steps.map((s) => {
        const state = pacing.state(s.id);
        const pace = pacing.pace(s.id);
        return (
          <div
            key={s.id}
            className="zen-phase-step"
            data-step={s.id}
            data-waiting={state === "waiting" || undefined}
            data-entering={state === "entering" || undefined}
            style={state === "entering" && pace ? ({ "--step-ms": `${Math.round(pace)}ms` } as React.CSSProperties) : undefined}
            onAnimationEnd={(e) => {
              if (state === "entering" && e.animationName === "zen-step-in") pacing.ended(s.id);
            }}
          >
            <StepView block={s} {...actions} />
          </div>
        );
      })}
    </>
  );
}

/** The open body of an active phase follows its own bottom while it scrolls by itself. */
function FollowingBody({ active, children }: { active: boolean; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const pinned = useRef(true);
  const [fade, setFade] = useState({ top: false, bottom: false });
  const measure = () => {
    const el = ref.current;
    if (!el) return;
    const top = el.scrollTop > 1;
    const bottom = el.scrollHeight - el.clientHeight - el.scrollTop > 1;
    setFade((f) => (f.top === top && f.bottom === bottom ? f : { top, bottom }));
  };
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (active && pinned.current) el.scrollTop = el.scrollHeight;
    measure();
  });
  return (
    <div
      ref={ref}
      className={`zen-phase-body ${active ? "zen-phase-live" : ""}`}
      data-open="true"
      data-fade-top={fade.top || undefined}
      data-fade-bottom={fade.bottom || undefined}
      onScroll={() => {
        const el = ref.current!;
        pinned.current = el.scrollHeight - el.clientHeight - el.scrollTop <= 1;
        measure();
      }}
      onWheel={(e) => {
        if (e.deltaY < 0) pinned.current = false;
      }}
    >
      {children}
    </div>
  );
}

function PhaseView({ phase, active, actions }: { phase: Phase; active: boolean; actions: ToolActions }) {
  const [userOpen, setUserOpen] = useState<boolean | undefined>(undefined);
  const label = phaseLabel(phase, active);
  if (!phase.headline && phase.steps.length === 1) {
    return (
      <div className="flex min-w-0 items-start gap-1.5" data-phase={phase.id}>
        <span className="pt-[5px]"><KindIcon phase={phase} /></span>
        <div className="min-w-0 flex-1">
          <PacedSteps steps={phase.steps} active={active} actions={actions} />
        </div>
      </div>
    );
  }
  const headText = phase.headline ? textOf(phase.headline) : "";
  if (!phase.steps.length && phase.headline && !severalParagraphs(headText)) {
    const block = phase.headline;
    if (block.role === "reasoning" && textSummary(headText) !== headText.trim()) return <StepView block={block} {...actions} />;
    return (
      <div className="flex min-w-0 items-center gap-1.5 py-0.5 text-[12px] opacity-70" data-phase={phase.id}>
        <KindIcon phase={phase} />
        <span className={`truncate ${block.streaming ? "zen-thinking-pulse" : ""}`}>{label}</span>
      </div>
    );
  }
  const open = phase.steps.some(awaiting) || (userOpen ?? active);
  // The headline's full text leads the steps when the user opened them, unless the label already says it all.
  const showHeadline = userOpen === true && !!phase.headline && (phase.headline.role === "reasoning" || severalParagraphs(headText)) && headText.trim() !== label;
  return (
    <div data-phase={phase.id} data-phase-kind={phase.kind}>
      <button
        type="button"
        className="flex min-w-0 max-w-full items-center gap-1.5 py-0.5 text-left text-[12px] opacity-70 hover:opacity-100"
        aria-expanded={open}
        aria-label={`${open ? "Hide" : "Show"} the steps for ${label}`}
        onClick={() => setUserOpen(!open)}
      >
        <KindIcon phase={phase} />
        <Shimmer text={label} live={active} />
        {open ? <ChevronDown size={11} aria-hidden className="shrink-0" /> : <ChevronRight size={11} aria-hidden className="shrink-0" />}
      </button>
      {open && (
        <div className="pl-4">
          {showHeadline && <MarkdownView text={headText} className={`text-[12px] opacity-70 ${phase.headline!.role === "reasoning" ? "agent-reasoning" : ""}`} />}
          <FollowingBody active={active}>
            <PacedSteps steps={phase.steps} active={active} actions={actions} />
          </FollowingBody>
        </div>
      )}
    </div>
  );
}

export interface PhaseListProps extends ToolActions {
  blocks: Block[];
  done?: boolean;
  padded?: boolean;
}

/** A run of a turn's intermediate steps; the last phase is active unless done. */
export const PhaseList = memo(
  function PhaseList({ blocks, done, padded, ...actions }: PhaseListProps) {
    const list = phases(blocks);
    return (
      <div className={padded ? "py-1" : undefined} data-phase-list>
        {list.map((phase, i) => (
          <PhaseView key={phase.id} phase={phase} active={!done && i === list.length - 1} actions={actions} />
        ))}
      </div>
    );
  },
  (a, b) =>
    a.done === b.done &&
    a.padded === b.padded &&
    a.cwd === b.cwd &&
    a.onApproval === b.onApproval &&
    a.onOpenFile === b.onOpenFile &&
    a.onOpenDiff === b.onOpenDiff &&
    a.blocks.length === b.blocks.length &&
    a.blocks.every((x, i) => x === b.blocks[i]),
);

// ---- subagent calls ----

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
