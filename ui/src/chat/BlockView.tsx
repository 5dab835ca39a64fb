// One transcript block drawn by its kind: the user's message, the agent's
// answer as markdown, tool calls, task lists, plans, separators and notices.

import { memo, useContext, useMemo, useRef } from "react";
import { createStreamMeasurement, streamMeasuringOn, type StreamMeasurement } from "../perf";
import { TranscriptContext } from "./context";
import type { TranscriptBlock } from "../transcript/reducer";
import { Check, CircleAlert, LoaderCircle, X } from "../lib/icons";
import { MarkdownView } from "./markdown/MarkdownView";
import { MarkdownActionsContext, type MarkdownActions } from "./markdown/BlockActions";
import { isChecklist, taskCount } from "./blockText";
import { SubagentRow } from "./PhaseList";
import { ToolCallView, type OnApproval, type OnOpenDiff, type OnOpenFile } from "./toolViews";
import { UserMessage, type UserMessageActions } from "./UserMessage";
import { interjectionName, SeverityMark, Shimmer } from "./PhaseList";
import { BrailleSpinner } from "./BrailleSpinner";
import { Clamped } from "./Clamped";
import { harnessLabel } from "../harness/types";
import { ProviderMark } from "../usage";
import { GeneratedImage } from "./GeneratedImage";
import { PlanCard, type PlanActions } from "./PlanCard";

type Block = TranscriptBlock;

export type { OnApproval } from "./toolViews";
export { PhaseList } from "./PhaseList";
export { SubagentList } from "./PhaseList";
export { ToolCallView } from "./toolViews";

export interface BlockViewProps extends UserMessageActions, PlanActions {
  block: Block;
  layout?: "chat" | "full";
  cwd?: string;
  revealOnMount?: boolean;
  underLine?: boolean;
  onApproval?: OnApproval;
  onOpenFile?: OnOpenFile;
  onOpenDiff?: OnOpenDiff;
  /** "Fix #n" on a finding of a review the answer carries; the buttons are disabled without it. */
  onReviewFix?: (issueId: string) => void;
  /** "Add Task" on a block of an answer: its text and the answer's id. */
  onAddTask?: (text: string, responseId: string) => Promise<unknown> | unknown;
  /** "Add Draft to Sessions" on an answer's blocks. */
  onAddDraft?: (text: string) => Promise<unknown> | unknown;
}

/** An agent's answer as markdown, its blocks' actions bound to this answer. */
function AssistantAnswer(props: BlockViewProps & { text: string }) {
  const { block, text, onAddTask, onSaveNote, onAddDraft } = props;
  const streaming = !!block.streaming;
  const { sessionId } = useContext(TranscriptContext);
  // One latency record per answer that streamed while measuring was on; it outlives the stream for the reveal's tail.
  const record = useRef<{ key: string; measurement: StreamMeasurement } | null>(null);
  const key = `${sessionId}\n${block.id}`;
  if (record.current?.key !== key) record.current = null;
  if (!record.current && streaming && sessionId && streamMeasuringOn()) record.current = { key, measurement: createStreamMeasurement(sessionId) };
  const measurement = record.current?.measurement;
  const actions = useMemo<MarkdownActions>(
    () => ({
      streaming,
      responseId: block.id,
      onAddTask: onAddTask && (async (t: string) => void (await onAddTask(t, block.id))),
      onSaveNote: onSaveNote && (async (t: string) => void (await onSaveNote(t, block.id))),
      onAddDraft: onAddDraft && (async (t: string) => void (await onAddDraft(t))),
    }),
    [streaming, block.id, onAddTask, onSaveNote, onAddDraft],
  );
  return (
    <div className={props.underLine ? "pb-1" : "py-1"} data-chat-message data-chat-message-role="assistant" data-selectable-agent-response={streaming ? undefined : block.id}>
      <MarkdownActionsContext.Provider value={actions}>
        <MarkdownView text={text} streaming={streaming} revealOnMount={props.revealOnMount} cwd={props.cwd} onOpenFile={props.onOpenFile} linkPreviews localMedia measurement={measurement} />
      </MarkdownActionsContext.Provider>
      {!!block.review && <ReviewFindings block={block} onFix={props.onReviewFix} />}
    </div>
  );
}

function ReviewFindings({ block, onFix }: { block: Block; onFix?: (issueId: string) => void }) {
  const issues = (block.review as { issues?: { id: string; title?: string; path?: string }[] } | undefined)?.issues;
  if (!Array.isArray(issues) || !issues.length) return null;
  return (
    <div className="mt-2 flex flex-wrap gap-1.5 text-[12px]" data-review-findings>
      {issues.map((issue, i) => {
        const n = i + 1;
        return (
          <button
            key={issue.id ?? n}
            type="button"
            className="shrink-0 rounded-md bg-white/10 px-2 py-0.5 enabled:hover:bg-white/15 disabled:opacity-50"
            title={issue.title || `Fix issue ${n}`}
            aria-label={`Fix issue ${n}: ${issue.title || issue.path || ""}`.trimEnd()}
            disabled={!onFix}
            onClick={() => onFix?.(issue.id)}
          >
            Fix #{n}
          </button>
        );
      })}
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

/** An agent tool's mark on a separator, named by its tooltip. */
function AgentMark({ harness }: { harness: string }) {
  return (
    <span className="inline-flex" title={harnessLabel(harness)} data-harness-mark={harness}>
      <ProviderMark harness={harness} size={14} />
    </span>
  );
}

/** A transcript block by its kind; nothing for kinds or fields it cannot read. */
export const BlockView = memo(function BlockView(props: BlockViewProps) {
  const { block, layout = "chat", cwd, revealOnMount, onApproval, onOpenFile, onOpenDiff } = props;
  const text = typeof block.text === "string" ? block.text : "";
  switch (block.role) {
    case "user":
      return <UserMessage {...props} block={block} layout={layout} />;
    case "assistant":
      if (block.streaming && !text) return null;
      return <AssistantAnswer {...props} text={text} />;
    case "tool":
    case "approval":
      if (block.agentRun) return <SubagentRow block={block} onApproval={onApproval} />;
      return <ToolCallView block={block} onApproval={onApproval} onOpenFile={onOpenFile} onOpenDiff={onOpenDiff} cwd={cwd} />;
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
      return <PlanCard {...props} />;
    case "handoff": {
      const h = block.handoff as { status?: string; to?: string } | undefined;
      const agent = typeof h?.to === "string" && h.to ? harnessLabel(h.to) : "";
      if (h?.status === "preparing") {
        const label = agent ? `Preparing a handoff to ${agent}` : "Preparing a handoff";
        return (
          <Separator>
            <span role="status" className="flex items-center gap-1.5" data-handoff-preparing>
              <BrailleSpinner />
              <Shimmer text={label} live duration={1.4} />
            </span>
          </Separator>
        );
      }
      return (
        <Separator>
          {typeof h?.to === "string" && h.to && <AgentMark harness={h.to} />}
          <span data-handoff-done>{`Continued with ${agent || "another agent"}`}</span>
        </Separator>
      );
    }
    case "image": {
      if (!block.image) return null;
      return <GeneratedImage image={block.image} />;
    }
    case "system":
      if (block.branchOrigin) {
        const from = (block.branchOrigin as { harness?: unknown }).harness;
        return (
          <Separator>
            {typeof from === "string" && from && <AgentMark harness={from} />}
            <span data-branch-origin>{text}</span>
          </Separator>
        );
      }
      if (block.interjection) {
        return (
          <div className="my-2 text-[12px]" data-interjection>
            <span className="font-medium">{interjectionName(block)} <SeverityMark block={block} /></span>
            <Clamped lines={2} className="opacity-80" data-interjection-text>{text}</Clamped>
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
