// One transcript block drawn by its kind, and the compact rows of a turn's
// work: tool calls with their approvals, thinking, notes and subagents.

import { memo, useContext, useEffect, useState } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { toolBlockState } from "../transcript/grouping";
import { subagentTitle } from "../transcript/toolTitles";
import { Check, ChevronDown, ChevronRight, CircleAlert, LoaderCircle, X } from "../lib/icons";
import { MarkdownView } from "./markdown/MarkdownView";
import { approvalChoices, isChecklist, isOrvexMessage, taskCount, toolExpands, toolLabel, toolStateLabel, userShownText, type ApprovalDecision, type ApprovalScope } from "./blockText";
import { loadToolOutput, OUTPUT_GONE } from "./toolOutput";
import { TranscriptContext } from "./context";

type Block = TranscriptBlock;

export type OnApproval = (requestId: string, decision: ApprovalDecision, scope?: ApprovalScope) => void;

export interface BlockViewProps {
  block: Block;
  layout?: "chat" | "full";
  cwd?: string;
  revealOnMount?: boolean;
  onApproval?: OnApproval;
  onOpenFile?: (path: string, line?: number, column?: number) => void;
}

const summaryOf = (text: string) => {
  const first = text.trim().split(/\n\s*\n/)[0] ?? "";
  const plain = first.replace(/[*_`#>]+/g, "").replace(/\s+/g, " ").trim();
  return plain.length > 120 ? `${plain.slice(0, 119)}…` : plain;
};

function ApprovalButtons({ block, onApproval }: { block: Block; onApproval?: OnApproval }) {
  const choices = approvalChoices(block);
  if (!onApproval || !choices.length || !block.approval) return null;
  const id = block.approval.requestId;
  return (
    <div className="flex flex-wrap gap-1.5 pt-1.5" data-approval-buttons>
      {choices.map((c) => (
        <button
          key={c.label}
          type="button"
          title={c.tooltip}
          className={`rounded-md border border-edge px-2 py-0.5 text-[12px] ${c.decision === "deny" ? "text-red-400" : "text-content"} hover:bg-white/5`}
          onClick={() => onApproval(id, c.decision, c.scope)}
        >
          {c.label}
        </button>
      ))}
    </div>
  );
}

function StateIcon({ block }: { block: Block }) {
  const state = toolBlockState(block);
  if (state === "pending") return <LoaderCircle size={12} className="animate-spin opacity-70" aria-hidden />;
  if (state === "rejected") return <X size={12} className="text-red-400" aria-hidden />;
  return <Check size={12} className="opacity-50" aria-hidden />;
}

function AllowanceBadge({ block }: { block: Block }) {
  const scope = block.approval?.decided === "allow" ? block.approval.scope : undefined;
  if (scope === "server") {
    return <span className="text-[11px] opacity-60" title={`Allowed for ${block.approval?.serverScope?.serverName ?? "this server"} in this chat`}>MCP server allowed for this chat</span>;
  }
  if (scope === "session") return <span className="text-[11px] opacity-60">Allowed for this chat</span>;
  return null;
}

/** A tool call's output, loaded from the store when it was left out of the transcript. */
function ToolOutput({ block, stepId, error }: { block: Block; stepId?: string; error?: boolean }) {
  const { sessionId } = useContext(TranscriptContext);
  const inline = typeof block.tool?.detail === "string" ? block.tool.detail : "";
  const [text, setText] = useState<string | null>(inline || null);
  useEffect(() => {
    if (inline || !block.tool?.detailOmitted) return;
    let live = true;
    void loadToolOutput(sessionId, block.id, stepId).then((t) => live && setText(t));
    return () => {
      live = false;
    };
  }, [inline, block.tool?.detailOmitted, sessionId, block.id, stepId]);
  return (
    <pre className={`mt-1 max-h-64 overflow-auto whitespace-pre-wrap rounded bg-black/20 p-2 font-mono text-[11px] ${error ? "text-red-400" : "opacity-80"}`} data-tool-output>
      {text ?? (block.tool?.detailOmitted ? "Loading output…" : OUTPUT_GONE)}
    </pre>
  );
}

export const ToolCallView = memo(function ToolCallView({ block, onApproval, compact }: { block: Block; onApproval?: OnApproval; compact?: boolean }) {
  const [open, setOpen] = useState(false);
  const label = toolLabel(block);
  const state = toolBlockState(block);
  const expands = toolExpands(block);
  const rejected = state === "rejected";
  const head = (
    <>
      <StateIcon block={block} />
      <span className={`min-w-0 truncate font-mono text-[12px] ${rejected ? "text-red-400" : ""}`}>{label}</span>
      <AllowanceBadge block={block} />
    </>
  );
  const toggleLabel = rejected ? `${open ? "Hide" : "Show"} error details for ${label}` : undefined;
  return (
    <div className={`${compact ? "py-0.5" : "py-1"}`} data-tool-call={block.id} data-tool-state={state} aria-label={`${toolStateLabel(block)} tool call: ${label}`}>
      {expands ? (
        <button type="button" className="flex w-full min-w-0 items-center gap-1.5 text-left" aria-expanded={open} aria-label={toggleLabel} onClick={() => setOpen((o) => !o)}>
          {head}
          {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
        </button>
      ) : (
        <div className="flex min-w-0 items-center gap-1.5">{head}</div>
      )}
      {open && expands && <ToolOutput block={block} error={rejected} />}
      <ApprovalButtons block={block} onApproval={onApproval} />
    </div>
  );
});

function Disclosure({ label, openLabel, closeLabel, children, className }: { label: string; openLabel: string; closeLabel: string; children: () => React.ReactNode; className?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div className={className}>
      <button type="button" className="flex min-w-0 items-center gap-1.5 text-left text-[12px] opacity-70 hover:opacity-100" aria-expanded={open} aria-label={open ? closeLabel : openLabel} onClick={() => setOpen((o) => !o)}>
        {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
        <span className="truncate">{label}</span>
      </button>
      {open && <div className="pl-4 pt-1">{children()}</div>}
    </div>
  );
}

function SubagentRow({ block, onApproval }: { block: Block; onApproval?: OnApproval }) {
  const run = block.agentRun;
  const full = run?.name || subagentTitle(block.tool?.title ?? block.text, "Subagent");
  const name = full.length > 56 ? `${full.slice(0, 55).replace(/\s+\S*$/, "")}…` : full;
  const steps = Array.isArray(run?.steps) ? run!.steps : [];
  const tools = steps.filter((s) => s.kind === "tool");
  const failed = tools.filter((s) => ["failed", "error"].includes((s.status ?? "").toLowerCase())).length;
  const rejected = toolBlockState(block) === "rejected";
  const meta = rejected ? "failed" : `${tools.length === 1 ? "1 step" : `${tools.length} steps`}${failed ? `, ${failed} failed` : ""}`;
  const model = run?.model && !["auto", "default", "inherit", "unspecified"].includes(run.model) ? run.model : "";
  const head = (
    <span className="flex min-w-0 items-center gap-1.5 text-[12px]" title={full}>
      <StateIcon block={block} />
      <span className="truncate">{name}</span>
      {model && <span className="opacity-50" title={`Model: ${model}`}>{model}</span>}
      <span className="opacity-50">{meta}</span>
    </span>
  );
  const output = typeof block.tool?.detail === "string" ? block.tool.detail : "";
  if (!steps.length && !output && !block.tool?.detailOmitted) return <div className="py-1" aria-label={`Subagent: ${full}`} data-subagent>{head}</div>;
  return (
    <div className="py-1" data-subagent>
      <SubagentToggle head={head} name={name} initiallyOpen={rejected}>
        {steps.map((s) =>
          s.kind === "tool" ? (
            <ToolCallView key={s.id} compact block={{ id: `${block.id}:${s.id}`, role: "tool", text: s.text, tool: { title: s.text, kind: s.toolKind, status: s.status, detail: s.detail, preview: s.preview } }} />
          ) : (
            <div key={s.id} className="py-0.5 text-[12px] opacity-70">{summaryOf(s.text)}</div>
          ),
        )}
        {output && (rejected ? <pre className="whitespace-pre-wrap text-[12px] text-red-400">{output}</pre> : <MarkdownView text={output} />)}
      </SubagentToggle>
      <ApprovalButtons block={block} onApproval={onApproval} />
    </div>
  );
}

function SubagentToggle({ head, name, initiallyOpen, children }: { head: React.ReactNode; name: string; initiallyOpen: boolean; children: React.ReactNode }) {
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

/** One row of a turn's work. */
export function StepView({ block, onApproval }: { block: Block; onApproval?: OnApproval }) {
  const text = typeof block.text === "string" ? block.text : "";
  if (block.role === "reasoning") {
    const summary = summaryOf(text) || "Thinking";
    return (
      <Disclosure className="py-0.5" label={summary} openLabel={`Show thinking: ${summary}`} closeLabel="Hide thinking">
        {() => <MarkdownView text={text} className="agent-reasoning" />}
      </Disclosure>
    );
  }
  if (block.role === "system") return <div className="truncate py-0.5 text-[12px] opacity-60">{text}</div>;
  if (block.role === "assistant") {
    const summary = summaryOf(text);
    return (
      <Disclosure className="py-0.5" label={summary} openLabel={`Agent said: ${summary}`} closeLabel="Hide the full note">
        {() => <MarkdownView text={text} />}
      </Disclosure>
    );
  }
  if (block.agentRun) return <SubagentRow block={block} onApproval={onApproval} />;
  return <ToolCallView block={block} onApproval={onApproval} compact />;
}

/** A run of a turn's intermediate steps. */
export const PhaseList = memo(function PhaseList({ blocks, onApproval }: { blocks: Block[]; done?: boolean; onApproval?: OnApproval }) {
  return (
    <div className="zen-phase-body" data-phase-list>
      {blocks.map((b) => (
        <div key={b.id} className="zen-phase-step" data-step={b.id}>
          <StepView block={b} onApproval={onApproval} />
        </div>
      ))}
    </div>
  );
}, (a, b) => a.done === b.done && a.onApproval === b.onApproval && a.blocks.length === b.blocks.length && a.blocks.every((x, i) => x === b.blocks[i]));

export function SubagentList({ blocks, onApproval }: { blocks: Block[]; onApproval?: OnApproval }) {
  return <div data-subagent-list>{blocks.map((b) => <SubagentRow key={b.id} block={b} onApproval={onApproval} />)}</div>;
}

function UserMessage({ block, layout }: { block: Block; layout: "chat" | "full" }) {
  const text = userShownText(block);
  const chat = layout === "chat";
  const attachments = Array.isArray(block.attachments) ? block.attachments : [];
  return (
    <div className={`user-message-row flex ${chat ? "justify-end" : ""}`} data-prompt-anchor={block.id}>
      <div
        className={`user-message-bubble agent-chat-user-bubble ${chat ? "max-w-[36rem] rounded-2xl" : "w-full rounded-lg border border-edge"} bg-white/5 px-3 py-2 text-[13px]`}
        data-chat-message
        data-chat-message-role="user"
        data-draft={block.draft || undefined}
        data-orvex={isOrvexMessage(block) || undefined}
      >
        {attachments.length > 0 && (
          <div className="mb-1 flex flex-wrap gap-1">
            {attachments.map((a, i) => (
              <span key={i} className="rounded bg-black/20 px-1.5 text-[11px] opacity-80">{(a as { name?: string }).name ?? "Attachment"}</span>
            ))}
          </div>
        )}
        <div className="whitespace-pre-wrap break-words">{text}</div>
        {block.orvoReaction != null && (
          <span className="orvo-reaction-badge" data-orvo-reaction aria-label={`Reacted ${String(block.orvoReaction)}`}>{String(block.orvoReaction)}</span>
        )}
      </div>
    </div>
  );
}

function TaskList({ block }: { block: Block }) {
  const count = taskCount(block);
  if (!count) return null;
  const mark = (status: string) =>
    status === "completed" ? <Check size={12} aria-label="Completed" /> : status === "in_progress" ? <LoaderCircle size={12} className="animate-spin" aria-label="In progress" /> : status === "cancelled" ? <X size={12} aria-label="Cancelled" /> : <span aria-label="Pending" className="inline-block size-2.5 rounded-full border border-current opacity-60" />;
  return (
    <section aria-label="Task progress" className="my-2 rounded-lg border border-edge px-3 py-2 text-[12px]" data-task-list>
      <div className="mb-1 flex items-center gap-2 font-medium">
        <span>Tasks</span>
        <span className="opacity-60">{count.label}</span>
      </div>
      {block.taskList?.explanation && <div className="mb-1 line-clamp-2 opacity-70">{block.taskList.explanation}</div>}
      {count.items.map((item) => (
        <div key={item.id} className="flex items-center gap-2 py-0.5">
          {mark(item.status)}
          <span className={item.status === "completed" || item.status === "cancelled" ? "line-through opacity-60" : ""}>{item.text}</span>
        </div>
      ))}
    </section>
  );
}

function Separator({ children }: { children: React.ReactNode }) {
  return (
    <div className="my-3 flex items-center gap-3 text-[12px] opacity-60">
      <span className="h-px flex-1 bg-current opacity-30" />
      <span className="flex items-center gap-1.5">{children}</span>
      <span className="h-px flex-1 bg-current opacity-30" />
    </div>
  );
}

const INTERJECTION_SEVERITY: Record<string, string> = { blocker: "Blocker", concern: "Concern", nit: "Nit" };

function interjectionLabel(b: Block): string {
  const type = b.interjection?.customType;
  const label = type === "advisor" ? "Advisor" : type === "custom" || !type ? "Notice" : type;
  const severity = INTERJECTION_SEVERITY[b.interjection?.severity ?? ""];
  return severity ? `${label} ${severity}` : label;
}

/** A transcript block by its kind; nothing for kinds or fields it cannot read. */
export const BlockView = memo(function BlockView({ block, layout = "chat", cwd, revealOnMount, onApproval, onOpenFile }: BlockViewProps) {
  const text = typeof block.text === "string" ? block.text : "";
  switch (block.role) {
    case "user":
      return <UserMessage block={block} layout={layout} />;
    case "assistant":
      if (block.streaming && !text) return null;
      return (
        <div className="py-1" data-chat-message data-chat-message-role="assistant" data-selectable-agent-response={block.streaming ? undefined : block.id}>
          <MarkdownView text={text} streaming={!!block.streaming} revealOnMount={revealOnMount} cwd={cwd} onOpenFile={onOpenFile} linkPreviews localMedia />
        </div>
      );
    case "tool":
    case "approval":
      if (block.agentRun) return <SubagentRow block={block} onApproval={onApproval} />;
      return <ToolCallView block={block} onApproval={onApproval} />;
    case "reasoning":
      return null;
    case "tasks":
      return <TaskList block={block} />;
    case "plan":
      if (block.orchestration) return null;
      if (isChecklist(text)) {
        const items = text.split("\n").filter((l) => l.trim()).map((l, i) => {
          const m = /\[([xX ~…-])\]\s+(.*)$/.exec(l);
          const mark = m?.[1] ?? " ";
          return { id: String(i), text: m?.[2] ?? l, status: (mark === "x" || mark === "X" ? "completed" : mark === "~" || mark === "…" ? "in_progress" : mark === "-" ? "cancelled" : "pending") as "completed" };
        });
        return <TaskList block={{ ...block, taskList: { items } }} />;
      }
      return (
        <div className="my-2 rounded-lg border border-edge px-3 py-2" data-plan-card>
          <div className="mb-1 text-[12px] font-medium opacity-70">Plan</div>
          <MarkdownView text={text} streaming={!!block.streaming} cwd={cwd} onOpenFile={onOpenFile} />
        </div>
      );
    case "handoff": {
      const h = block.handoff as { status?: string; to?: string } | undefined;
      return <Separator>{h?.status === "preparing" ? `Preparing a handoff` : `Continued with ${h?.to ?? "another agent"}`}</Separator>;
    }
    case "image": {
      if (!block.image) return null;
      return <GeneratedImage name={block.image.name ?? block.image.path} />;
    }
    case "system":
      if (block.branchOrigin) return <Separator>{text}</Separator>;
      if (block.interjection) {
        return (
          <div className="my-2 text-[12px]" data-interjection>
            <span className="font-medium">{interjectionLabel(block)}</span>
            <div className="line-clamp-2 opacity-80">{text}</div>
          </div>
        );
      }
      return (
        <pre className={`my-1 whitespace-pre-wrap font-sans text-[12px] ${block.notice === "error" ? "text-red-400" : "opacity-60"}`} data-system-notice>
          {block.notice === "error" && <CircleAlert size={12} className="mr-1 inline" aria-hidden />}
          {text}
        </pre>
      );
    default:
      return text ? <div className="whitespace-pre-wrap text-[12px] opacity-60">{text}</div> : null;
  }
});

/** A generated image: the project file reader shows it; until then its name and the failure text. */
function GeneratedImage({ name }: { name: string }) {
  return (
    <div className="my-2 rounded-lg border border-edge px-3 py-2 text-[12px] opacity-70" data-generated-image>
      <div>Could not open generated image.</div>
      <div className="opacity-60">{name}</div>
    </div>
  );
}
