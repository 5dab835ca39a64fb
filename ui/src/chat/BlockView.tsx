// One transcript block drawn by its kind: the user's message, the agent's
// answer as markdown, tool calls, task lists, plans, separators and notices.

import { memo } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { Check, CircleAlert, LoaderCircle, X } from "../lib/icons";
import { MarkdownView } from "./markdown/MarkdownView";
import { isChecklist, taskCount } from "./blockText";
import { SubagentRow } from "./SubagentRow";
import { ToolCallView, type OnApproval, type OnOpenDiff, type OnOpenFile } from "./toolViews";
import { UserMessage, type UserMessageActions } from "./UserMessage";
import { interjectionName, SeverityMark } from "./PhaseList";
import { GeneratedImage } from "./GeneratedImage";
import { PlanCard, type PlanActions } from "./PlanCard";

type Block = TranscriptBlock;

export type { OnApproval } from "./toolViews";
export { PhaseList } from "./PhaseList";
export { SubagentList } from "./SubagentRow";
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
  /** "Fix this" on a finding of a review the answer carries. */
  onFixReviewIssue?: (issueId: string) => void;
}

function ReviewFindings({ block, onFix }: { block: Block; onFix: (issueId: string) => void }) {
  const issues = (block.review as { issues?: { id: string; title: string }[] } | undefined)?.issues;
  if (!Array.isArray(issues) || !issues.length) return null;
  return (
    <div className="mt-2 flex flex-col gap-1 text-[12px]" data-review-findings>
      {issues.map((i) => (
        <div key={i.id} className="flex items-center gap-2 rounded-md border border-edge px-2 py-1">
          <span className="min-w-0 flex-1 truncate">{i.title}</span>
          <button type="button" className="shrink-0 rounded-md bg-white/10 px-2 py-0.5 hover:bg-white/15" aria-label={`Fix this: ${i.title}`} onClick={() => onFix(i.id)}>
            Fix this
          </button>
        </div>
      ))}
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

/** A transcript block by its kind; nothing for kinds or fields it cannot read. */
export const BlockView = memo(function BlockView(props: BlockViewProps) {
  const { block, layout = "chat", cwd, revealOnMount, onApproval, onOpenFile, onOpenDiff } = props;
  const text = typeof block.text === "string" ? block.text : "";
  switch (block.role) {
    case "user":
      return <UserMessage {...props} block={block} layout={layout} />;
    case "assistant":
      if (block.streaming && !text) return null;
      return (
        <div className={props.underLine ? "pb-1" : "py-1"} data-chat-message data-chat-message-role="assistant" data-selectable-agent-response={block.streaming ? undefined : block.id}>
          <MarkdownView text={text} streaming={!!block.streaming} revealOnMount={revealOnMount} cwd={cwd} onOpenFile={onOpenFile} linkPreviews localMedia />
          {props.onFixReviewIssue && !!block.review && <ReviewFindings block={block} onFix={props.onFixReviewIssue} />}
        </div>
      );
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
      return <Separator>{h?.status === "preparing" ? `Preparing a handoff` : `Continued with ${h?.to ?? "another agent"}`}</Separator>;
    }
    case "image": {
      if (!block.image) return null;
      return <GeneratedImage image={block.image} />;
    }
    case "system":
      if (block.branchOrigin) return <Separator>{text}</Separator>;
      if (block.interjection) {
        return (
          <div className="my-2 text-[12px]" data-interjection>
            <span className="font-medium">{interjectionName(block)} <SeverityMark block={block} /></span>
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
