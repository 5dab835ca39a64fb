// The card of one session on the Session Manager board, and its status tag.

import type { MouseEvent } from "react";
import { harnessLabel, titleWithoutHarnessPrefix } from "../harness/types";
import { Check, CircleAlert, GitBranch, Loader, Pencil, Play, RemoteControl, Square, X, Zap } from "../lib/icons";
import { projectName } from "../lib/paths";
import { relativeTime } from "../sidebar";
import { boardCardActions, modelShortLabel, titleWithoutHarness, type BoardCardRecord, type BoardLane } from "./pickerState";

export type TagTone = "draft" | "working" | "attention" | "done" | "muted";

export function StatusTag({ label, tone, title }: { label: string; tone: TagTone; title?: string }) {
  const Icon = tone === "working" && label === "Working…" ? Loader : tone === "attention" ? CircleAlert : tone === "done" ? Check : tone === "muted" ? Square : null;
  return (
    <span className="status-tag" data-tone={tone} data-board-tag={label} title={title}>
      {Icon && <Icon size={10} className={Icon === Loader ? "session-spinner" : undefined} aria-hidden />}
      {label}
    </span>
  );
}

export interface BoardCardProps {
  card: BoardCardRecord;
  lane: BoardLane;
  now: number;
  tag: { label: string; tone: TagTone };
  aiLabel?: string;
  busy?: boolean;
  remoteControl?: boolean;
  onOpen(alternative: boolean): void;
  onStart?(): void;
  onEdit?(): void;
  onDelete?(): void;
  onRemove?(): void;
}

export function BoardCard(p: BoardCardProps) {
  const c = p.card;
  // Titles carry the harness as "{label}: " or, for chats the program names, "{harness} · ".
  const title = p.aiLabel || titleWithoutHarnessPrefix(titleWithoutHarness(c.title, c.harness), c.harness);
  const actions = boardCardActions(c, { start: !!p.onStart, edit: !!p.onEdit, delete: !!p.onDelete });
  const model = c.model ? modelShortLabel(c.harness, c.model) : "";
  const done = p.lane === "done";
  const stop = (run?: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    run?.();
  };
  return (
    <div
      className="board-card"
      data-board-card={c.sessionId}
      data-board-lane={p.lane}
      data-session-card={c.sessionId}
      role="button"
      tabIndex={0}
      onClick={(e) => p.onOpen(e.shiftKey || e.altKey)}
    >
      <div className="board-card-top">
        <span className={p.aiLabel ? "board-card-title session-label-style" : "board-card-title"} title={c.title}>
          {title}
        </span>
        <span className="board-card-time">{relativeTime(c.updatedAt, p.now)}</span>
        <span className="board-card-actions">
          {actions.map((a) => {
            if (a === "start") return <button key={a} type="button" disabled={p.busy} aria-label={`Start ${title}`} title="Start" onClick={stop(p.onStart)}><Play size={12} /></button>;
            if (a === "edit") return <button key={a} type="button" disabled={p.busy} aria-label={`Edit ${title}`} title="Edit" onClick={stop(p.onEdit)}><Pencil size={12} /></button>;
            if (a === "delete") return <button key={a} type="button" className="board-card-remove" disabled={p.busy} aria-label={`Delete Todo ${title}`} title="Delete draft" onClick={stop(p.onDelete)}><X size={12} /></button>;
            return <button key={a} type="button" className="board-card-remove" disabled={p.busy} aria-label={`Remove ${title} from board`} title="Remove from board" onClick={stop(p.onRemove)}><X size={12} /></button>;
          })}
        </span>
      </div>
      {!done && (
        <div className="board-card-line">
          <span title={c.cwd}>{projectName(c.cwd)}</span>
          {c.branch && (
            <>
              {" · "}
              <GitBranch size={10} aria-hidden /> {c.branch}
            </>
          )}
          {!!c.queuedCount && ` · ${c.queuedCount} queued`}
        </div>
      )}
      <div className="board-card-line">
        {done ? (
          <span className="board-card-muted">
            {model ? `${projectName(c.cwd)} · ${model}` : projectName(c.cwd)}
          </span>
        ) : (
          <span>
            {harnessLabel(c.harness)} {model}
          </span>
        )}
        {c.automation && p.lane === "in_progress" && <Zap size={10} aria-label="Automation run" />}
        {p.remoteControl && !done && <RemoteControl size={10} aria-label="Remote Control: On" />}
        <StatusTag label={p.tag.label} tone={p.tag.tone} title={p.lane === "needs_attention" && c.reason ? undefined : c.reason} />
      </div>
      {p.lane === "needs_attention" && c.reason && <div className="board-card-reason">{c.reason}</div>}
    </div>
  );
}
