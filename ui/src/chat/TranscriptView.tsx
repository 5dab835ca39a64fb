// The scrolling list of one session's conversation: blocks grouped into
// turns, each turn's work folded under a one-line header, the newest output
// followed while the agent streams, older turns paged in and trimmed back.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { activitySummary, type DisplayItem } from "../transcript/grouping";
import { ChevronDown, ChevronRight } from "../lib/icons";
import { BlockView, PhaseList, SubagentList, type OnApproval } from "./BlockView";
import type { OnOpenDiff } from "./toolViews";
import type { MessageCallbacks, MessageDelivery } from "./UserMessage";
import { TranscriptContext } from "./context";
import { activeTurnIndex, dropSignInNotices, formatDuration, isReactionOnly, turnCopyText, turnPrompt, TurnGrouper, type Turn } from "./turns";
import { applySearchHighlights, clearSearchHighlights } from "./searchHighlight";

type Block = TranscriptBlock;

export interface TranscriptViewProps extends MessageCallbacks {
  blocks: Block[];
  historicalBlockIds?: ReadonlySet<string>;
  initialTurns?: number;
  pageSize?: number;
  hasEarlier?: boolean;
  onLoadEarlier?: (apply: () => void) => Promise<void> | void;
  onReturnToLatest?: () => void;
  busy?: boolean;
  externalTurnId?: string;
  cwd?: string;
  harness?: string;
  model?: string;
  managed?: boolean;
  sessionId?: string;
  layout?: "chat" | "full";
  visible?: boolean;
  parked?: boolean;
  onApproval?: OnApproval;
  onOpenFile?: (path: string, line?: number, column?: number) => void;
  onOpenDiff?: OnOpenDiff;
  messageDeliveries?: ReadonlyMap<string, MessageDelivery> | Record<string, MessageDelivery>;
  onEditLastTurn?: () => void;
  editingLastTurn?: boolean;
  onJumpToBottomChange?: (show: boolean) => void;
  onJumpToBottomReady?: (jump: () => void) => void;
  onNavigateReady?: (navigate: (blockId?: string, query?: string) => boolean) => void;
  onScrollerChange?: (el: HTMLElement | null) => void;
  latestTurnAccessory?: ReactNode;
}

export const TRIM_DELAY_MS = 2000;
const FOLLOW_SLACK_PX = 1;

interface TurnFacts {
  turn: Turn;
  items: DisplayItem[];
  settled: boolean;
  prompt?: Block;
  /** Item indexes folded under the work header. */
  work: Set<number>;
}

function workRange(items: DisplayItem[], settled: boolean): Set<number> {
  const range = new Set<number>();
  let start = items.findIndex((i) => i.type === "block" && i.block.role === "user");
  start = start < 0 ? 0 : start + 1;
  let end = items.length;
  if (settled) {
    for (let i = items.length - 1; i >= start; i -= 1) {
      const it = items[i];
      if (it.type === "block" && it.block.role === "assistant") {
        end = i;
        break;
      }
    }
  }
  for (let i = start; i < end; i += 1) if (items[i].type === "activity") range.add(i);
  // An answer said between work steps folds with them.
  for (let i = start; i < end; i += 1) {
    const it = items[i];
    if (it.type === "block" && it.block.role === "assistant" && range.size && [...range].some((r) => r > i)) range.add(i);
  }
  return range;
}

function TurnFooter({ facts }: { facts: TurnFacts }) {
  const [status, setStatus] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const prompt = facts.prompt;
  const duration = typeof prompt?.durationMs === "number" ? formatDuration(prompt.durationMs) : "";
  const model = prompt?.turnModel ? [prompt.turnModel.name, prompt.turnModel.settings?.effort].filter(Boolean).join(" · ") : "";
  const finishedAt = prompt && typeof prompt.startedAt === "number" && typeof prompt.durationMs === "number" ? new Date(prompt.startedAt + prompt.durationMs) : null;
  const time = finishedAt ? `${dayLabel(finishedAt)}, ${finishedAt.toLocaleTimeString([], { hour: "numeric", minute: "2-digit" })}` : "";
  const label = [model, duration && `Ran for ${duration}`, time && `finished ${time}`].filter(Boolean).join(", ") || "Response finished";
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(turnCopyText(facts.turn));
      setStatus("Copied");
    } catch (e) {
      setStatus(`Copy failed. ${e instanceof Error ? e.message : String(e)}`);
    }
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setStatus(null), 2000);
  };
  return (
    <div role="group" aria-label={label} data-turn-actions className="flex items-center gap-3 pt-1 text-[11px] opacity-50 hover:opacity-90">
      {model && <span>{model}</span>}
      {duration && <span>Ran for {duration}</span>}
      {time && <span title={finishedAt!.toLocaleString()}>{time}</span>}
      <span className="flex-1" />
      <button type="button" onClick={copy} aria-label="Copy response">{status ?? "Copy response"}</button>
    </div>
  );
}

export function dayLabel(date: Date, now = new Date()): string {
  const day = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const diff = Math.round((day(now) - day(date)) / 86_400_000);
  if (diff === 0) return "Today";
  if (diff === 1) return "Yesterday";
  const opts: Intl.DateTimeFormatOptions = { weekday: "short", month: "short", day: "numeric" };
  if (date.getFullYear() !== now.getFullYear()) opts.year = "numeric";
  return date.toLocaleDateString(undefined, opts);
}

function WorkFoldHeader({ title, open, foldable, live, onToggle }: { title: string; open: boolean; foldable: boolean; live: boolean; onToggle: () => void }) {
  if (!foldable) {
    return (
      <div className="flex items-center gap-1.5 py-1 text-[12px] opacity-60" role={live ? "status" : undefined}>
        <span className={live ? "shimmer-text" : ""}>{title}</span>
      </div>
    );
  }
  return (
    <button type="button" className="flex items-center gap-1.5 py-1 text-left text-[12px] opacity-60 hover:opacity-100" aria-expanded={open} aria-label={open ? "Hide the work" : "Show the work"} onClick={onToggle} data-work-fold>
      {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
      <span className={live ? "shimmer-text" : ""}>{title}</span>
    </button>
  );
}

interface TurnRowProps {
  facts: TurnFacts;
  last: boolean;
  live: boolean;
  expanded: boolean | undefined;
  onToggleWork: (turnId: string, open: boolean) => void;
  currentBlockId?: string;
  cwd?: string;
  layout: "chat" | "full";
  revealIds: ReadonlySet<string>;
  actions: RowActions;
  accessory?: ReactNode;
}

/** The callbacks every row passes on, in one object that keeps its identity. */
interface RowActions extends MessageCallbacks {
  onApproval?: OnApproval;
  onOpenFile?: TranscriptViewProps["onOpenFile"];
  onOpenDiff?: OnOpenDiff;
  deliveries?: TranscriptViewProps["messageDeliveries"];
  onEditLastTurn?: () => void;
  editingLastTurn?: boolean;
  lastPromptId?: string;
}

const deliveryOf = (d: RowActions["deliveries"], id: string): MessageDelivery | undefined =>
  !d ? undefined : d instanceof Map ? d.get(id) : (d as Record<string, MessageDelivery>)[id];

const TurnRow = memo(function TurnRow(props: TurnRowProps) {
  const { facts, live } = props;
  const { items, work, settled, prompt } = facts;
  // A step that awaits approval keeps its fold open.
  const open = props.expanded ?? (!settled || facts.turn.blocks.some((b) => !!b.approval && !b.approval.decided));
  const hasWork = work.size > 0;
  const workBlocks = [...work].flatMap((i) => (items[i].type === "block" ? [(items[i] as { block: Block }).block] : (items[i] as { blocks: Block[] }).blocks));
  const duration = typeof prompt?.durationMs === "number" ? formatDuration(prompt.durationMs) : "";
  const model = prompt?.turnModel ? [prompt.turnModel.name, prompt.turnModel.settings?.effort].filter(Boolean).join(" · ") : "";
  const title = live ? "Working" : duration && model ? model : hasWork ? activitySummary(workBlocks, live) : model;
  const showFold = !isReactionOnly(facts.turn) && (live || hasWork || !!duration);
  const footer = settled && !isReactionOnly(facts.turn) && (!!duration || (!prompt && items.some((i) => i.type === "block" && i.block.role === "assistant")));
  const firstWork = Math.min(...work, Infinity);
  const promptIndex = items.findIndex((i) => i.type === "block" && i.block.role === "user");
  const rows: ReactNode[] = [];
  items.forEach((item, index) => {
    if (showFold && index === (promptIndex >= 0 ? promptIndex + 1 : 0)) {
      rows.push(<WorkFoldHeader key="fold" title={title} open={open} foldable={hasWork} live={live} onToggle={() => props.onToggleWork(facts.turn.id, !open)} />);
    }
    const inWork = work.has(index);
    if (inWork && !open) return;
    const ids = item.type === "block" ? [item.block.id] : item.blocks.map((b) => b.id);
    const current = props.currentBlockId && ids.includes(props.currentBlockId) ? "true" : undefined;
    let body: ReactNode;
    const a = props.actions;
    if (item.type === "activity") body = <PhaseList blocks={item.blocks} done={settled || index < items.length - 1} onApproval={a.onApproval} onOpenFile={a.onOpenFile} onOpenDiff={a.onOpenDiff} cwd={props.cwd} />;
    else if (item.type === "subagents") body = <SubagentList blocks={item.blocks} onApproval={a.onApproval} />;
    else {
      const b = item.block;
      const lastPrompt = b.id === a.lastPromptId;
      body = (
        <BlockView
          block={b}
          layout={props.layout}
          cwd={props.cwd}
          revealOnMount={props.revealIds.has(b.id)}
          onApproval={a.onApproval}
          onOpenFile={a.onOpenFile}
          onOpenDiff={a.onOpenDiff}
          delivery={deliveryOf(a.deliveries, b.id)}
          onRetryMessage={a.onRetryMessage}
          onSendMessageNow={a.onSendMessageNow}
          onSendDraft={a.onSendDraft}
          onRemoveDraft={a.onRemoveDraft}
          onEditDraft={a.onEditDraft}
          onSaveNote={a.onSaveNote}
          onEdit={lastPrompt ? a.onEditLastTurn : undefined}
          editing={lastPrompt && !!a.editingLastTurn}
        />
      );
    }
    rows.push(
      <div key={ids[0] ?? index} data-transcript-search-item data-transcript-search-current={current} className={inWork ? `zen-fold-item zen-fold-rail${index === firstWork ? "" : ""}` : undefined} data-block-ids={ids.join(" ")}>
        {body}
      </div>,
    );
  });
  if (showFold && items.length <= (promptIndex >= 0 ? promptIndex + 1 : 0)) {
    rows.push(<WorkFoldHeader key="fold" title={title} open={open} foldable={false} live={live} onToggle={() => {}} />);
  }
  const className = ["transcript-turn", props.last ? "transcript-turn-live" : ""].filter(Boolean).join(" ");
  return (
    <div className={className} data-transcript-turn={facts.turn.id}>
      {rows}
      {footer && <TurnFooter facts={facts} />}
      {props.last && props.accessory}
    </div>
  );
});

function TranscriptViewInner(props: TranscriptViewProps) {
  const { busy = false, managed = false, visible = true, layout = "chat" } = props;
  const initialTurns = props.initialTurns ?? 20;
  const pageSize = props.pageSize ?? 20;
  const grouper = useRef(new TurnGrouper()).current;
  const blocks = useMemo(() => dropSignInNotices(props.blocks, props.harness), [props.blocks, props.harness]);
  const turns = grouper.group(blocks, managed);

  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const pinned = useRef(true);
  const lastTop = useRef(0);
  const [windowSize, setWindowSize] = useState(() => Math.min(3, initialTurns));
  const [jumpShown, setJumpShown] = useState(false);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [search, setSearch] = useState<{ blockId?: string; query?: string }>({});
  const [loading, setLoading] = useState<"idle" | "loading" | "error">("idle");
  const seenWithText = useRef<Set<string> | null>(null);
  const keepPlace = useRef<number | null>(null);

  // Blocks that already had text when the view first saw them show at once.
  if (seenWithText.current === null) {
    seenWithText.current = new Set(blocks.filter((b) => b.text).map((b) => b.id));
  }
  const revealIds = useMemo(() => {
    const ids = new Set<string>();
    for (const b of blocks) {
      if (b.role !== "assistant") continue;
      if (props.historicalBlockIds?.has(b.id) || seenWithText.current!.has(b.id)) continue;
      ids.add(b.id);
    }
    return ids;
  }, [blocks, props.historicalBlockIds]);

  const activeIndex = activeTurnIndex(turns, props.externalTurnId);
  const facts = useMemo(
    () =>
      turns.map((turn, i): TurnFacts => {
        const live = (props.externalTurnId && turn.blocks.some((b) => b.externalTurnId === props.externalTurnId)) || (busy && i === activeIndex);
        const settled = !live;
        const items = grouper.itemsOf(turn, settled);
        return { turn, items, settled, prompt: turnPrompt(turn, managed), work: workRange(items, settled) };
      }),
    [turns, busy, activeIndex, props.externalTurnId, managed, grouper],
  );

  const shownCount = Math.min(windowSize, facts.length);
  const shown = facts.slice(facts.length - shownCount);
  const hiddenGrouped = facts.length - shownCount;

  // The window grows from three turns to the initial count, a turn per frame.
  useEffect(() => {
    if (!visible || windowSize >= Math.min(initialTurns, facts.length)) return;
    if (!pinned.current) return;
    const id = requestAnimationFrame(() => setTimeout(() => setWindowSize((w) => Math.min(initialTurns, w + 1)), 16));
    return () => cancelAnimationFrame(id);
  }, [visible, windowSize, initialTurns, facts.length]);

  const atBottom = () => {
    const el = scroller.current;
    return !el || el.scrollHeight - el.clientHeight - el.scrollTop <= FOLLOW_SLACK_PX;
  };
  const scrollToBottom = useCallback(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, []);
  const overflows = () => {
    const el = scroller.current;
    return !!el && el.scrollHeight > el.clientHeight + 1;
  };
  const jumpRef = useRef(false);
  const reportJump = useCallback(() => {
    const show = !pinned.current && overflows();
    if (jumpRef.current === show) return;
    jumpRef.current = show;
    setJumpShown(show);
    props.onJumpToBottomChange?.(show);
  }, [props.onJumpToBottomChange]);

  const jumpToBottom = useCallback(() => {
    pinned.current = true;
    scrollToBottom();
    reportJump();
  }, [scrollToBottom, reportJump]);
  useEffect(() => props.onJumpToBottomReady?.(jumpToBottom), [jumpToBottom, props.onJumpToBottomReady]);

  // Following: while pinned, every change scrolls to the bottom; a new prompt re-pins.
  const lastPromptId = [...blocks].reverse().find((b) => b.role === "user" && !b.internal)?.id;
  const previousPrompt = useRef(lastPromptId);
  useLayoutEffect(() => {
    if (lastPromptId !== previousPrompt.current) {
      previousPrompt.current = lastPromptId;
      pinned.current = true;
    }
    if (keepPlace.current !== null && scroller.current) {
      scroller.current.scrollTop += scroller.current.scrollHeight - keepPlace.current;
      keepPlace.current = null;
    } else if (pinned.current && visible) scrollToBottom();
    reportJump();
  });

  useEffect(() => {
    const el = scroller.current;
    const inner = content.current;
    if (!el || !inner || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (pinned.current && visible) scrollToBottom();
      reportJump();
    });
    observer.observe(el);
    observer.observe(inner);
    return () => observer.disconnect();
  }, [visible, scrollToBottom, reportJump]);

  useEffect(() => {
    props.onScrollerChange?.(scroller.current);
    return () => props.onScrollerChange?.(null);
  }, [props.onScrollerChange]);

  const onScroll = () => {
    const el = scroller.current!;
    const top = el.scrollTop;
    const movedDown = top > lastTop.current;
    lastTop.current = top;
    if (!pinned.current && movedDown && atBottom()) {
      pinned.current = true;
      scrollToBottom();
    }
    reportJump();
  };
  const unpin = () => {
    if (!pinned.current) return;
    pinned.current = false;
    reportJump();
  };
  const onWheel = (e: React.WheelEvent) => {
    if (e.deltaY < 0) unpin();
  };
  const onKeyDown = (e: React.KeyboardEvent) => {
    const t = e.target as HTMLElement;
    if (t.closest("input, textarea, [contenteditable='true']")) return;
    if (e.key === "ArrowUp" || e.key === "PageUp" || e.key === "Home" || (e.key === " " && e.shiftKey)) unpin();
  };

  // Back at the bottom for 2 s, pinned, no search and no selection: the window returns to its initial size.
  useEffect(() => {
    if (jumpShown || windowSize <= initialTurns || search.query) return;
    const t = setTimeout(() => {
      const selection = typeof getSelection === "function" ? getSelection() : null;
      const selecting = !!selection && !selection.isCollapsed && !!scroller.current?.contains(selection.anchorNode);
      if (pinned.current && !selecting) setWindowSize(initialTurns);
    }, visible ? TRIM_DELAY_MS : 0);
    return () => clearTimeout(t);
  }, [jumpShown, windowSize, initialTurns, search.query, visible]);

  const loadEarlier = useCallback(async () => {
    if (loading === "loading") return;
    keepPlace.current = scroller.current?.scrollHeight ?? null;
    if (hiddenGrouped > 0) {
      setWindowSize((w) => Math.max(w, shownCount) + pageSize);
      return;
    }
    if (!props.onLoadEarlier || !props.hasEarlier) return;
    setLoading("loading");
    try {
      await props.onLoadEarlier(() => {
        keepPlace.current = scroller.current?.scrollHeight ?? null;
        setWindowSize((w) => Math.max(w, shownCount) + pageSize);
      });
      setLoading("idle");
    } catch {
      keepPlace.current = null;
      setLoading("error");
    }
  }, [loading, hiddenGrouped, shownCount, pageSize, props.onLoadEarlier, props.hasEarlier]);

  const onToggleWork = useCallback((turnId: string, open: boolean) => setExpanded((m) => ({ ...m, [turnId]: open })), []);

  // Navigation to a block: its turn shown, its fold opened, the search set, the view unpinned and scrolled to it.
  const navigate = useCallback(
    (blockId?: string, query?: string): boolean => {
      if (!blockId) {
        setSearch({});
        return true;
      }
      const index = facts.findIndex((f) => f.turn.blocks.some((b) => b.id === blockId));
      if (index < 0) return false;
      const need = facts.length - index;
      setWindowSize((w) => Math.max(w, need));
      setExpanded((m) => ({ ...m, [facts[index].turn.id]: true }));
      setSearch({ blockId, query });
      pinned.current = false;
      requestAnimationFrame(() => {
        const el = scroller.current;
        const row = el?.querySelector(`[data-transcript-search-current="true"]`) ?? el?.querySelector(`[data-transcript-turn="${CSS.escape(facts[index].turn.id)}"]`);
        if (el && row) el.scrollTop += (row as HTMLElement).getBoundingClientRect().top - el.getBoundingClientRect().top - 42;
        reportJump();
      });
      return true;
    },
    [facts, reportJump],
  );
  useEffect(() => props.onNavigateReady?.(navigate), [navigate, props.onNavigateReady]);

  useEffect(() => {
    const root = content.current;
    if (!root || !visible || !search.query) {
      clearSearchHighlights();
      return;
    }
    applySearchHighlights(root, search.query);
    const observer = new MutationObserver(() => applySearchHighlights(root, search.query!));
    observer.observe(root, { subtree: true, childList: true, characterData: true });
    return () => {
      observer.disconnect();
      clearSearchHighlights();
    };
  }, [search.query, search.blockId, visible, shown.length]);

  const actions = useMemo<RowActions>(
    () => ({
      onApproval: props.onApproval,
      onOpenFile: props.onOpenFile,
      onOpenDiff: props.onOpenDiff,
      deliveries: props.messageDeliveries,
      onRetryMessage: props.onRetryMessage,
      onSendMessageNow: props.onSendMessageNow,
      onSendDraft: props.onSendDraft,
      onRemoveDraft: props.onRemoveDraft,
      onEditDraft: props.onEditDraft,
      onSaveNote: props.onSaveNote,
      onEditLastTurn: props.onEditLastTurn,
      editingLastTurn: props.editingLastTurn,
      lastPromptId,
    }),
    [props.onApproval, props.onOpenFile, props.onOpenDiff, props.messageDeliveries, props.onRetryMessage, props.onSendMessageNow, props.onSendDraft, props.onRemoveDraft, props.onEditDraft, props.onSaveNote, props.onEditLastTurn, props.editingLastTurn, lastPromptId],
  );

  const canLoad = hiddenGrouped > 0 || (!!props.onLoadEarlier && !!props.hasEarlier);
  const context = useMemo(() => ({ visible, paced: true, sessionId: props.sessionId }), [visible, props.sessionId]);
  return (
    <TranscriptContext.Provider value={context}>
      <div ref={scroller} className="agent-transcript h-full min-h-0 w-full overflow-y-auto" onScroll={onScroll} onWheel={onWheel} onKeyDown={onKeyDown} tabIndex={-1}>
        <div ref={content} data-transcript-content className="mx-auto flex max-w-[52rem] flex-col gap-3 px-5 py-4">
          {canLoad && (
            <button type="button" className="self-center rounded-md px-2 py-1 text-[12px] opacity-60 hover:opacity-100" onClick={loadEarlier} disabled={loading === "loading"} data-load-earlier>
              {loading === "loading" ? "Loading earlier messages…" : loading === "error" ? "Couldn't load messages. Try again" : "Load earlier messages"}
            </button>
          )}
          {props.onReturnToLatest && (
            <button type="button" className="self-center text-[12px] opacity-60" onClick={() => { setWindowSize(initialTurns); setSearch({}); jumpToBottom(); props.onReturnToLatest?.(); }}>
              Back to latest messages
            </button>
          )}
          {shown.map((f, i) => {
            const last = i === shown.length - 1;
            return (
              <TurnRow
                key={f.turn.id}
                facts={f}
                last={last}
                live={visible && !f.settled}
                expanded={expanded[f.turn.id]}
                onToggleWork={onToggleWork}
                currentBlockId={search.blockId && f.turn.blocks.some((b) => b.id === search.blockId) ? search.blockId : undefined}
                cwd={props.cwd}
                layout={layout}
                revealIds={revealIds}
                actions={actions}
                accessory={last && !props.parked ? props.latestTurnAccessory : undefined}
              />
            );
          })}
        </div>
      </div>
    </TranscriptContext.Provider>
  );
}

/** Re-renders nothing while it stays invisible. */
export const TranscriptView = memo(TranscriptViewInner, (a, b) => {
  if (a.visible === false && b.visible === false && a.parked === b.parked) return true;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof TranscriptViewProps>;
  for (const k of keys) if (a[k] !== b[k]) return false;
  return true;
});
