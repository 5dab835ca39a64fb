// One session in the sidebar: its title, state, worktree and model, the small
// actions on hover, and the row's gestures (hover prefetch, click and keys,
// dragging onto panes, the focus view or the list).

import { memo, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import { harnessLabel } from "../../harness/types";
import { beginGestureFeedback, CLICK_SWALLOW_MS, DRAG_THRESHOLD, FocusDropState, isOverFocusDropArea, PaneDragState, paneTargetAt, type PaneEdge } from "../../lib/drag";
import { Archive, Bot, Check, ChevronDown, CircleAlert, CircleDashed, CircleDot, GitBranch, GitPullRequest, Loader, MessageMultiple, MessageSquarePlus, Pin, RemoteControl, X, Zap } from "../../lib/icons";
import { primaryModText } from "../../lib/platform";
import { prefs } from "../../lib/preferences";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import type { LinkedWorkItem } from "../../sessionStore";
import type { ListDropTarget } from "../folders";
import { RELATION_LABELS, type LinkRelation } from "../../sessionStore";
import { modelText, relativeTime, rowState, rowStatusText, worktreeText } from "../rowState";
import { displayTitle, type SidebarSession } from "../sessionList";
import type { SessionMetadata } from "../metadata";
import { Popover } from "../../lib/popover";
import { TitleText } from "./TitleText";
import { leadAgentsViews } from "../leadAgents";

export const PREFETCH_DELAY_MS = 120;
export const CARD_DELAY_MS = 400;
export const CARD_CLOSE_MS = 120;

export interface SessionRowProps {
  session: SidebarSession;
  isActive?: boolean;
  isSelected?: boolean;
  busy?: boolean;
  done?: boolean;
  needsApproval?: boolean;
  linkedUpdate?: boolean;
  dropTarget?: boolean;
  compact?: boolean;
  /** The inset layout's one-line rows. */
  dense?: boolean;
  nested?: boolean;
  /** A parent of started sessions: how many, and whether their block is open. */
  startedCount?: number;
  startedOpen?: boolean;
  onToggleStarted?(id: string): void;
  linkRelation?: LinkRelation;
  statusLabel?: string;
  project?: string;
  now: number;
  remoteControl?: boolean;
  renaming?: boolean;
  /** The session's label metadata, when it has some. */
  metadata?: SessionMetadata;
  /** Labels replace titles (the session labels preference). */
  showLabel?: boolean;
  /** The metadata card opens on hover (the metadata hover preference). */
  metadataHover?: boolean;
  /** Rows of the Reminders and Drafts groups are not dropped on the list. */
  noListDrop?: boolean;
  dismissable?: boolean;
  onSelect(id: string, event: MouseEvent | KeyboardEvent): void;
  onOpenWorkItem?(item: LinkedWorkItem, id: string): void;
  onPrefetch?(id: string): void;
  onPlaceOnPane?(id: string, paneId: string, edge: PaneEdge): void;
  onOpenInFocus?(id: string): void;
  onListDrop?(id: string, target: ListDropTarget): void;
  onListDropTargetChange?(target: ListDropTarget | null): void;
  onContextMenu?(id: string, event: MouseEvent): void;
  onArchive?(id: string, archived: boolean): void;
  onDismissWorking?(id: string): void;
  onRename?(id: string): void;
  onRenameCommit?(id: string, title: string | null): void;
  onDelete?(id: string): void;
}

const RELATION_ICONS = {
  sidechat: { Icon: MessageSquarePlus, color: "#38bdf8" },
  fork: { Icon: GitBranch, color: "#a78bfa" },
  secondOpinion: { Icon: MessageMultiple, color: "#34d399" },
} as const;

/** The list drop target under a point while a row is dragged. */
export function listTargetAt(element: Element | null, draggedId: string): ListDropTarget | null {
  if (!element) return null;
  if (element.closest("[data-session-group='reminders'], [data-session-group='drafts']")) return null;
  const header = element.closest<HTMLElement>("[data-folder-header]");
  if (header?.dataset.folderHeader) return { kind: "folder", folderId: header.dataset.folderHeader };
  const row = element.closest<HTMLElement>("[data-session-card]");
  const id = row?.dataset.sessionCard;
  if (!row || !id || id === draggedId) return null;
  const folder = row.closest<HTMLElement>("[data-folder-block]")?.dataset.folderBlock;
  return folder ? { kind: "folder", folderId: folder } : { kind: "session", sessionId: id };
}

/** An inline name editor: Enter or leaving it commits the trimmed text (null when blank), Escape cancels; it reports once. */
export function RenameField({ initial, onDone, label = "Session title", className = "session-rename" }: { initial: string; onDone(title: string | null): void; label?: string; className?: string }) {
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  return (
    <input
      className={className}
      aria-label={label}
      defaultValue={initial}
      autoFocus
      onFocus={(e) => e.currentTarget.select()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(e.currentTarget.value.trim() || null);
        else if (e.key === "Escape") finish(null);
      }}
      onBlur={(e) => finish(e.currentTarget.value.trim() || null)}
    />
  );
}

function StatusMark({ state, text }: { state: ReturnType<typeof rowState>; text: string }) {
  const Icon = state === "approval" ? CircleAlert : state === "busy" ? Loader : state === "done" ? Check : state === "draft" ? CircleDashed : null;
  return (
    <span className="session-status" data-state={state}>
      {Icon && <Icon size={12} className={state === "busy" ? "session-spinner" : undefined} aria-hidden />}
      <span>{text}</span>
    </span>
  );
}

/** The label card's content: the label, the title when it differs, and where the session left off. */
function LabelCard({ title, metadata }: { title: string; metadata: SessionMetadata }) {
  return (
    <>
      {metadata.label && <div className="session-metadata-label session-label-style">{metadata.label}</div>}
      {title !== metadata.label && <div className="session-metadata-title">{title}</div>}
      {metadata.notes && (
        <>
          <div className="menu-heading">Left off</div>
          <p className="session-metadata-notes">{metadata.notes}</p>
        </>
      )}
    </>
  );
}

/** "+additions −deletions" of the session's uncommitted changes, when it counts them. */
function changesText(s: SidebarSession): string {
  const add = typeof s.additions === "number" ? s.additions : null;
  const del = typeof s.deletions === "number" ? s.deletions : null;
  if (add === null && del === null) return "";
  return `+${(add ?? 0).toLocaleString()} \u2212${(del ?? 0).toLocaleString()}`;
}

/** The dense row's hover preview: the agent and model, the status, then the label card or the details. */
function SessionPreview({ session: s, title, status, metadata }: { session: SidebarSession; title: string; status: string; metadata?: SessionMetadata }) {
  const item = s.linkedWorkItem;
  const model = modelText(s);
  const details: [string, string][] = [];
  if (!metadata?.label) {
    details.push(["Branch", s.worktreeRemoved ? "No branch selected" : s.branch || "—"]);
    if (s.worktreeCwd) details.push(["Worktree", s.worktreeRemoved ? "Removed" : s.worktreeCwd]);
    else details.push(["Directory", s.cwd]);
    const changes = changesText(s);
    if (changes) details.push(["Changes", changes]);
    if (item) details.push([item.kind === "pr" ? "Pull request" : "Issue", `${item.repo ?? ""} #${item.number}`.trim()]);
  }
  return (
    <div className="session-metadata session-preview" data-session-preview={s.id}>
      <div className="session-preview-head">
        <span className="session-harness">{harnessLabel(s.harness)}</span>
        {model && <span className="session-model">{model}</span>}
        <span className="session-preview-status">{status}</span>
      </div>
      {metadata?.label ? (
        <LabelCard title={title} metadata={metadata} />
      ) : (
        <>
          <div className="session-metadata-title">{title}</div>
          <dl className="session-preview-details">
            {details.map(([k, v]) => (
              <div key={k}>
                <dt>{k}</dt>
                <dd title={v}>{v}</dd>
              </div>
            ))}
          </dl>
        </>
      )}
    </div>
  );
}

/** The dense row: one line of icon, title, marks and status, then (not nested) the worktree and model. */
function DenseContent({ p, title, labelled, state, status, worktree }: { p: SessionRowProps; title: string; labelled: boolean; state: ReturnType<typeof rowState>; status: string; worktree: string }) {
  const s = p.session;
  const item = s.linkedWorkItem;
  const rel = p.linkRelation ? RELATION_ICONS[p.linkRelation] : null;
  const started = p.startedCount ?? 0;
  const closedBlock = started > 0 && !p.startedOpen;
  const lead = leadIcon(state, s.harness);
  const model = modelText(s);
  return (
    <>
      <span className="session-title-line session-dense-line">
        <span className="session-lead" data-closed-block={closedBlock || undefined}>
          <span className="session-lead-icon">{lead}</span>
          {closedBlock && (
            <span
              className="session-lead-chevron"
              role="button"
              tabIndex={-1}
              aria-label={`Show ${started} started ${started === 1 ? "session" : "sessions"}`}
              onClick={(e) => {
                e.stopPropagation();
                p.onToggleStarted?.(s.id);
              }}
            >
              <ChevronDown size={12} aria-hidden />
            </span>
          )}
        </span>
        {s.pinned && <Pin size={11} className="session-pin" aria-label="Pinned" />}
        <TitleText className={labelled ? "session-title session-label-style" : "session-title"} text={title} />
        {p.linkedUpdate && item && <span className="session-linked-dot" title={`Linked ${item.kind === "pr" ? "PR" : "issue"} updated since this session`} aria-label="Linked work item updated" />}
        {item && (item.kind === "pr" ? <GitPullRequest size={11} aria-label={`PR #${item.number}`} /> : <CircleDot size={11} aria-label={`Issue #${item.number}`} />)}
        {started > 0 && (
          <span className="session-mode-icon" title={`Operator, started ${started} ${started === 1 ? "session" : "sessions"}`}>
            <Bot size={11} aria-label={`Operator, started ${started} ${started === 1 ? "session" : "sessions"}`} />
          </span>
        )}
        {rel && p.linkRelation && <rel.Icon size={11} style={{ color: rel.color }} aria-label={RELATION_LABELS[p.linkRelation]} />}
        {s.automationId && <Zap size={11} style={{ color: "#f59e0b" }} aria-label="Started by an automation" />}
        <span className="session-status session-dense-status" data-state={state}>
          {state === "approval" ? (
            <CircleAlert size={12} aria-label={s.orchestration ? "Needs input" : "Needs approval"} />
          ) : state === "draft" ? (
            <CircleDashed size={12} aria-label="Draft" />
          ) : state === "busy" || state === "done" ? null : (
            <span>{status}</span>
          )}
        </span>
      </span>
      {!p.nested && (worktree || model) && (
        <span className="session-dense-meta">
          {worktree && (
            <span className="session-worktree" title={s.worktreeCwd ? `${worktree}\n${s.worktreeCwd}` : worktree}>
              <GitBranch size={11} aria-hidden />
              <span>{worktree}</span>
            </span>
          )}
          <span className="session-model-line">
            <span className="session-harness">{harnessLabel(s.harness)}</span>
            {model && <span className="session-model">{model}</span>}
          </span>
        </span>
      )}
      {p.remoteControl && <RemoteControl size={11} className="session-dense-remote" aria-label="Remote Control: On" />}
    </>
  );
}

/** The dense row's leading icon: working, done, else the agent tool's mark. */
function leadIcon(state: ReturnType<typeof rowState>, harness: string) {
  if (state === "busy") return <Loader size={12} className="session-spinner" aria-label="Working" />;
  if (state === "done") return <Check size={12} aria-label="Done" />;
  return (
    <span className="session-harness-mark" title={harnessLabel(harness)} aria-hidden>
      {harness.slice(0, 1).toUpperCase()}
    </span>
  );
}

function SessionRowImpl(p: SessionRowProps) {
  const s = p.session;
  const compactModels = usePreferenceValue(prefs.compactModelLabels) && !!p.compact;
  const title = displayTitle(s);
  const labelled = !!(p.showLabel && p.metadata?.label);
  const shownTitle = labelled ? p.metadata!.label : title;
  const lead = s.orchestration !== undefined && s.orchestration !== null;
  const state = rowState({ busy: p.busy, done: p.done, needsApproval: p.needsApproval, draft: !!s.draft });
  const status = rowStatusText({ busy: p.busy, done: p.done, needsApproval: p.needsApproval, draft: !!s.draft, lead }) ?? p.statusLabel ?? relativeTime(s.updatedAt, p.now);
  const worktree = worktreeText(s);
  const model = modelText(s);
  const [dragging, setDragging] = useState(false);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const rowRef = useRef<HTMLDivElement>(null);
  const [card, setCard] = useState(false);
  const cardTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Dense rows always have their preview card; regular rows the label card when there is a label.
  const cardWanted = !!p.dense || !!(p.metadataHover && p.metadata);
  const clearCardTimer = () => {
    if (cardTimer.current) clearTimeout(cardTimer.current);
    cardTimer.current = null;
  };
  const openCardSoon = (delay: number) => {
    if (!cardWanted) return;
    clearCardTimer();
    cardTimer.current = setTimeout(() => setCard(true), delay);
  };
  const closeCardSoon = () => {
    clearCardTimer();
    cardTimer.current = setTimeout(() => setCard(false), CARD_CLOSE_MS);
  };
  useEffect(() => {
    if (!cardWanted) setCard(false);
  }, [cardWanted]);
  useEffect(() => () => clearCardTimer(), []);
  useEffect(() => {
    if (!card) return;
    const close = () => setCard(false);
    window.addEventListener("blur", close);
    window.addEventListener("scroll", close, true);
    return () => {
      window.removeEventListener("blur", close);
      window.removeEventListener("scroll", close, true);
    };
  }, [card]);
  const dragEnded = useRef(0);
  const latest = useRef(p);
  latest.current = p;

  const clearHover = () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current);
    hoverTimer.current = null;
  };
  useEffect(() => clearHover, [s.id]);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    clearCardTimer();
    setCard(false);
    if (e.button !== 0 || p.renaming) return;
    clearHover();
    latest.current.onPrefetch?.(s.id);
    const el = e.currentTarget;
    const startX = e.clientX;
    const startY = e.clientY;
    const pointerId = e.pointerId;
    let started = false;
    let release: (() => void) | null = null;
    let listTarget: ListDropTarget | null = null;
    let pane: { paneId: string; edge: PaneEdge } | null = null;
    let overFocus = false;
    const move = (ev: globalThis.PointerEvent) => {
      if (!started) {
        if (Math.hypot(ev.clientX - startX, ev.clientY - startY) < DRAG_THRESHOLD) return;
        started = true;
        try {
          el.setPointerCapture(pointerId);
        } catch {
          // the pointer may already be gone
        }
        release = beginGestureFeedback(true);
        setDragging(true);
      }
      const under = document.elementFromPoint(ev.clientX, ev.clientY);
      const r = latest.current;
      listTarget = r.onListDrop && !r.noListDrop ? listTargetAt(under, s.id) : null;
      r.onListDropTargetChange?.(listTarget);
      overFocus = !!r.onOpenInFocus && isOverFocusDropArea(under);
      FocusDropState.set(overFocus ? true : null);
      if (r.onPlaceOnPane) {
        pane = paneTargetAt(under, ev.clientX, ev.clientY);
        PaneDragState.set({ fromId: s.id, overId: pane?.paneId ?? null, edge: pane?.edge ?? "left" });
      }
    };
    const end = (apply: boolean) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      window.removeEventListener("keydown", key, true);
      if (!started) return;
      release?.();
      setDragging(false);
      dragEnded.current = Date.now();
      PaneDragState.set(null);
      FocusDropState.set(null);
      const r = latest.current;
      r.onListDropTargetChange?.(null);
      if (!apply) return;
      if (listTarget) r.onListDrop?.(s.id, listTarget);
      else if (overFocus) r.onOpenInFocus?.(s.id);
      else if (pane && pane.paneId !== s.id) r.onPlaceOnPane?.(s.id, pane.paneId, pane.edge);
    };
    const up = () => end(true);
    const key = (ev: globalThis.KeyboardEvent) => {
      if (ev.key !== "Escape" || !started) return;
      ev.preventDefault();
      ev.stopPropagation();
      end(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    window.addEventListener("keydown", key, true);
  };

  const onClick = (e: MouseEvent) => {
    if (Date.now() - dragEnded.current < CLICK_SWALLOW_MS) return;
    p.onSelect(s.id, e);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      p.onSelect(s.id, e);
    } else if (e.key === "F2" && p.onRename) {
      e.preventDefault();
      p.onRename(s.id);
    } else if ((e.key === "Delete" || e.key === "Backspace") && p.onDelete) {
      e.preventDefault();
      p.onDelete(s.id);
    }
  };

  const look = p.dropTarget ? "drop" : p.isSelected ? "selected" : state === "approval" ? "approval" : p.isActive ? "active" : s.draft ? "draft" : "plain";
  const item = s.linkedWorkItem;
  const rel = p.linkRelation ? RELATION_ICONS[p.linkRelation] : null;
  const agents = p.dense ? null : leadAgentsViews();
  const expanded = !!(p.isSelected || p.isActive);
  return (
    <>
    <div
      ref={rowRef}
      className={"session-row" + (p.dense ? " session-row-dense" : p.compact ? " session-row-compact" : "") + (p.nested ? " session-row-nested" : "")}
      data-session-card={s.id}
      data-session-selected={p.isSelected ? "true" : undefined}
      data-orchestration-card={lead ? "true" : undefined}
      data-look={look}
      data-draft={s.draft ? "true" : undefined}
      style={dragging ? { opacity: 0.4 } : undefined}
      onPointerDown={onPointerDown}
      onPointerEnter={(e) => {
        if (e.pointerType === "touch") return;
        openCardSoon(CARD_DELAY_MS);
        if (!p.onPrefetch) return;
        clearHover();
        hoverTimer.current = setTimeout(() => latest.current.onPrefetch?.(s.id), PREFETCH_DELAY_MS);
      }}
      onPointerLeave={() => {
        clearHover();
        closeCardSoon();
      }}
      onFocus={(e) => {
        if (e.target.matches(":focus-visible")) openCardSoon(0);
      }}
      onBlur={closeCardSoon}
      onContextMenu={(e) => {
        if (!p.onContextMenu) return;
        e.preventDefault();
        p.onContextMenu(s.id, e);
      }}
    >
      {p.renaming ? (
        <RenameField initial={title} onDone={(t) => p.onRenameCommit?.(s.id, t)} />
      ) : (
        <button
          type="button"
          className="session-select"
          data-session-select=""
          aria-pressed={p.isSelected ? true : false}
          aria-current={p.isActive ? "true" : undefined}
          onMouseDown={(e) => {
            if (e.button !== 0) return;
            e.preventDefault();
            (document.activeElement as HTMLElement | null)?.blur?.();
          }}
          onClick={onClick}
          onKeyDown={onKeyDown}
        >
          {p.dense ? (
            <DenseContent p={p} title={shownTitle} labelled={labelled} state={state} status={status} worktree={worktree} />
          ) : (
          <>
          <span className="session-title-line">
            {s.pinned && <Pin size={11} className="session-pin" aria-label="Pinned" />}
            <TitleText className={labelled ? "session-title session-label-style" : "session-title"} text={shownTitle} />
            {agents && <agents.Mark session={s} expanded={expanded} />}
            {p.linkedUpdate && item && (
              <span className="session-linked-dot" title={`Linked ${item.kind === "pr" ? "PR" : "issue"} updated since this session`} aria-label="Linked work item updated" />
            )}
            <StatusMark state={state} text={status} />
          </span>
          {(!p.compact || worktree || item || rel || s.automationId || p.remoteControl) && (
            <span className="session-meta-line">
              {(worktree || p.project) && (
                <span className="session-worktree" title={s.worktreeCwd ? `${worktree}\n${s.worktreeCwd}` : worktree || p.project}>
                  {worktree && <GitBranch size={11} aria-hidden />}
                  <span>{p.project && worktree ? `${p.project} · ${worktree}` : worktree || p.project}</span>
                </span>
              )}
              <span className="session-meta-end">
                {item && (
                  <span
                    role="link"
                    tabIndex={-1}
                    className="session-work-item"
                    title={`Open ${item.kind === "pr" ? "PR" : "issue"} #${item.number} beside this session (${primaryModText}-click for GitHub)`}
                    aria-label={`Open ${item.kind === "pr" ? "PR" : "issue"} #${item.number}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      if (p.onOpenWorkItem && !e.ctrlKey && !e.metaKey) p.onOpenWorkItem(item, s.id);
                      else window.open(item.url, "_blank");
                    }}
                  >
                    {item.kind === "pr" ? <GitPullRequest size={11} aria-hidden /> : <CircleDot size={11} aria-hidden />}#{item.number}
                  </span>
                )}
                {rel && p.linkRelation && (
                  <span className="session-relation" title={RELATION_LABELS[p.linkRelation]}>
                    <rel.Icon size={11} style={{ color: rel.color }} aria-label={RELATION_LABELS[p.linkRelation]} />
                  </span>
                )}
                {s.automationId && <Zap size={11} style={{ color: "#f59e0b" }} aria-label="Started by an automation" />}
                {p.remoteControl && <RemoteControl size={11} aria-label="Remote Control: On" />}
              </span>
            </span>
          )}
          {!p.compact ? (
            <span className="session-model-line">
              <span className="session-harness">{harnessLabel(s.harness)}</span>
              {model && <span className="session-model">{model}</span>}
            </span>
          ) : (
            compactModels && model && (
              <span className="session-model-line" data-compact-model>
                Model: <span className="session-model">{model}</span>
              </span>
            )
          )}
          </>
          )}
        </button>
      )}
      {!p.renaming && p.onArchive && (
        <button
          type="button"
          className="session-hover-action session-archive"
          aria-label={`${s.archived ? "Unarchive" : "Archive"} ${title}`}
          title={s.archived ? "Unarchive" : "Archive"}
          onClick={(e) => {
            e.stopPropagation();
            p.onArchive?.(s.id, !s.archived);
          }}
        >
          <Archive size={12} />
        </button>
      )}
      {card && rowRef.current && (p.dense || p.metadata) && (
        <Popover
          anchor={rowRef.current}
          side="right"
          align="start"
          gap={8}
          width={p.dense ? 260 : 300}
          maxHeight={p.dense ? 440 : 360}
          role="tooltip"
          className={p.dense ? "session-metadata-card session-preview-card" : "session-metadata-card"}
          onPointerEnter={clearCardTimer}
          onPointerLeave={closeCardSoon}
          onDismiss={() => setCard(false)}
        >
          {p.dense ? (
            <SessionPreview session={s} title={title} status={status} metadata={p.metadata} />
          ) : (
            <div className="session-metadata">
              <LabelCard title={title} metadata={p.metadata!} />
            </div>
          )}
        </Popover>
      )}
      {p.busy && p.dismissable && p.onDismissWorking && (
        <button
          type="button"
          className="session-hover-action session-dismiss"
          aria-label={p.dense ? `Dismiss ${title} from working sessions` : "Hide working chat"}
          title={p.dense ? "Dismiss from working sessions" : "Hide working chat"}
          onClick={(e) => {
          e.stopPropagation();
          p.onDismissWorking?.(s.id);
        }}>
          <X size={12} />
        </button>
      )}
    </div>
    {agents && !p.renaming && <agents.Tree session={s} expanded={expanded} />}
    </>
  );
}

export const SessionRow = memo(SessionRowImpl);
