// One turn of the transcript: its prompt, the work folded under a one-line
// header, its answer and footer, drawn into a holder the view can take out of
// the document while the turn is far from the viewport.

import { memo, useLayoutEffect, useMemo, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { TranscriptBlock } from "../transcript/reducer";
import { activitySummary, indexOfTheThinkingPlaceholder, type DisplayItem } from "../transcript/grouping";
import { ChevronDown, ChevronRight } from "../lib/icons";
import { BlockView, PhaseList, SubagentList, type OnApproval } from "./BlockView";
import { Shimmer } from "./PhaseList";
import type { OnOpenDiff } from "./toolViews";
import type { MessageCallbacks, MessageDelivery } from "./UserMessage";
import { formatDuration, isReactionOnly, turnStartTime, type Turn } from "./turns";
import { liveStatusText, useElapsed, type WaitReason } from "./liveStatus";
import { dayLabel, TurnFooter, type FooterActions, type OrvoFooterParts } from "./TurnFooter";
import { hasOrvoWork, orvoTurnDuration, orvoWorkStatus, pendingApprovals } from "./orvoWork";
import { OrvoWorkLine, type AgentMascot } from "./OrvoWorkLine";
import { ArtifactResults, collectArtifactCards, LaunchedSessionCards, type ArtifactCardData } from "./TurnCards";
import type { LaunchedSessionInfo, OrvoPanels } from "../workspace";
import type { SpawnedSession } from "../sessionStore";
import { chatPersona } from "./persona";
import type { PlanActions } from "./PlanCard";
import type { TurnDetacher } from "./detach";
import { OrchestrationCards } from "./orchestrationCard";

type Block = TranscriptBlock;
type OnOpenFile = (path: string, line?: number, column?: number) => void;

export interface TurnFacts {
  turn: Turn;
  items: DisplayItem[];
  settled: boolean;
  prompt?: Block;
  /** Item indexes folded under the work header. */
  work: ReadonlySet<number>;
}

export function workRange(items: DisplayItem[], settled: boolean): Set<number> {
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

/** What the header of a live turn reads besides its elapsed time. */
export interface LiveInfo {
  agentName?: string;
  pendingQuestion?: boolean;
  managed?: boolean;
  backgroundTasks?: readonly string[];
}

/** The live header's text: the ticking "Working for …", or what it waits for. */
function LiveTitle({ start, waiting, info }: { start?: number; waiting: boolean; info?: LiveInfo }) {
  const reason: WaitReason | undefined = info?.pendingQuestion ? "answers" : waiting ? (info?.managed ? "orchestrator" : "approval") : undefined;
  const elapsed = useElapsed(start, !!reason, true);
  const tasks = info?.backgroundTasks;
  return (
    <span className={reason ? "" : "shimmer-text"} title={tasks?.length ? tasks.join("\n") : undefined} data-live-status={reason ?? "working"}>
      {liveStatusText(elapsed, { waiting: reason, agentName: info?.agentName, backgroundTasks: tasks })}
    </span>
  );
}

function WorkFoldHeader({ title, open, foldable, onToggle }: { title: ReactNode; open: boolean; foldable: boolean; onToggle: () => void }) {
  if (!foldable) {
    return <div className="flex items-center gap-1.5 py-1 text-[12px] opacity-60">{title}</div>;
  }
  return (
    <button type="button" className="flex items-center gap-1.5 py-1 text-left text-[12px] opacity-60 hover:opacity-100" aria-expanded={open} aria-label={open ? "Hide the work" : "Show the work"} onClick={onToggle} data-work-fold>
      {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
      {title}
    </button>
  );
}

/** A turn that so far has only thought. */
function ThinkingPlaceholder({ live }: { live: boolean }) {
  return (
    <div className="flex py-1 text-[12px] opacity-70" data-thinking-placeholder>
      <Shimmer text="Thinking…" live={live} duration={2} />
    </div>
  );
}

/** The orvo chat's parts of every turn: its look, what it waits for, and its side panels. */
export interface OrvoRowInfo extends OrvoPanels {
  agentName?: string;
  mascot?: AgentMascot;
  harness?: string;
  pendingQuestion?: boolean;
  backgroundTasks?: number;
}

export interface TurnRowProps {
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
  detacher: TurnDetacher;
  /** The day separator above the turn, when it starts a new day or after an hour. */
  separator?: Date;
  /** The last turn with a prompt while anchoring is on: it fills the viewport. */
  anchor?: boolean;
  liveInfo?: LiveInfo;
  /** Orvo chat mode with a mascot: user bubbles have a tail. */
  bubbleTail?: boolean;
  /** The turn before is only a reacted-to message: this one's prompt sits close under it. */
  stackedOnPrevious?: boolean;
  /** Orvo chat mode: a status line instead of the fold, launched sessions under the answers. */
  orvo?: OrvoRowInfo;
  onOpenArtifact?: (card: ArtifactCardData) => void;
}

/** The separator between days: the day label and the time. */
export function DaySeparator({ at }: { at: Date }) {
  return (
    <div className="my-2 flex items-center gap-3 text-[11px] opacity-50" data-day-separator role="separator">
      <span className="h-px flex-1 bg-current opacity-30" />
      <span>{dayLabel(at)} {at.toLocaleTimeString([], { hour: "numeric", minute: "2-digit" })}</span>
      <span className="h-px flex-1 bg-current opacity-30" />
    </div>
  );
}

/** The element a turn's content is drawn into: the view detaches it while the turn is far away. */
function useHolder(detacher: TurnDetacher, id: string, row: React.RefObject<HTMLDivElement | null>, content: unknown) {
  const holder = useMemo(() => {
    const el = document.createElement("div");
    el.setAttribute("data-history-content", "");
    el.style.display = "contents";
    return el;
  }, []);
  useLayoutEffect(() => {
    detacher.register(id, row.current!, holder);
    return () => detacher.unregister(id);
  }, [detacher, id, holder, row]);
  const first = useRef(true);
  useLayoutEffect(() => {
    if (first.current) first.current = false;
    else detacher.markChanged(id);
  }, [detacher, id, content]);
  return holder;
}

/** The callbacks every row passes on, in one object that keeps its identity. */
export interface RowActions extends MessageCallbacks, PlanActions {
  footer: FooterActions;
  onApproval?: OnApproval;
  onOpenFile?: OnOpenFile;
  onOpenDiff?: OnOpenDiff;
  deliveries?: ReadonlyMap<string, MessageDelivery> | Record<string, MessageDelivery>;
  onEditLastTurn?: () => void;
  editingLastTurn?: boolean;
  lastPromptId?: string;
  onReviewFix?: (issueId: string) => void;
  onAddTask?: (text: string, responseId: string) => Promise<unknown> | unknown;
  onAddDraft?: (text: string) => Promise<unknown> | unknown;
}

const deliveryOf = (d: RowActions["deliveries"], id: string): MessageDelivery | undefined =>
  !d ? undefined : d instanceof Map ? d.get(id) : (d as Record<string, MessageDelivery>)[id];

/** The started sessions of a turn as its cards show them, with what the host knows of them now. */
function launchCards(records: readonly SpawnedSession[], known?: OrvoRowInfo["launchedSessions"]): LaunchedSessionInfo[] {
  return records.map((r) => {
    const now = known?.get(r.sessionId);
    return { sessionId: r.sessionId, title: now?.title || r.title, harness: now?.harness || r.harness, cwd: now?.cwd || r.cwd, state: now?.state ?? "done" };
  });
}

export const TurnRow = memo(function TurnRow(props: TurnRowProps) {
  const { facts, live, orvo } = props;
  const isOrvo = !!orvo;
  const { items, work, settled, prompt } = facts;
  // A step that awaits approval keeps its fold open.
  const open = props.expanded ?? (!settled || facts.turn.blocks.some((b) => !!b.approval && !b.approval.decided));
  const hasWork = work.size > 0;
  const workBlocks = [...work].flatMap((i) => (items[i].type === "block" ? [(items[i] as { block: Block }).block] : (items[i] as { blocks: Block[] }).blocks));
  const durationMs = orvo ? orvoTurnDuration(facts.turn.blocks) : prompt?.durationMs;
  const duration = typeof durationMs === "number" ? formatDuration(durationMs) : "";
  const model = prompt?.turnModel ? [prompt.turnModel.name, prompt.turnModel.settings?.effort].filter(Boolean).join(" · ") : "";
  const awaiting = facts.turn.blocks.some((b) => !!b.approval && !b.approval.decided);
  const reactionOnly = isReactionOnly(facts.turn);
  const orvoWork = !!orvo && hasOrvoWork(items);
  const habit = facts.turn.blocks[0]?.orvoHabit as { name?: unknown } | undefined;
  const agentInitiated = !prompt && (!!orvo?.agentName || !!habit) && facts.turn.blocks.some((b) => b.role === "assistant" && !!(b.text ?? "").trim());
  const orvoTitle = !orvo
    ? ""
    : agentInitiated
      ? (typeof habit?.name === "string" && habit.name) || orvo.agentName || ""
      : duration
        ? `${orvo.agentName || "Orvo"} worked for ${duration}`
        : activitySummary(facts.turn.blocks.filter((b) => b.role !== "user"), false);
  const title: ReactNode = live ? (
    <span role="status">
      <LiveTitle start={turnStartTime(facts.turn, prompt)} waiting={awaiting} info={props.liveInfo} />
    </span>
  ) : (
    <span>{duration && model ? model : hasWork ? activitySummary(workBlocks, live) : model}</span>
  );
  const showFold = !reactionOnly && (live || hasWork || !!duration || orvoWork || agentInitiated);
  const footer = settled && !reactionOnly && (!!duration || agentInitiated || orvoWork || (!prompt && items.some((i) => i.type === "block" && i.block.role === "assistant")));
  const promptIndex = items.findIndex((i) => i.type === "block" && i.block.role === "user");
  const rows: ReactNode[] = [];
  // Only the last activity item of a live turn is still at work.
  const lastActivity = items.reduce((last, it, i) => (it.type === "activity" ? i : last), -1);
  const thinkingAt = indexOfTheThinkingPlaceholder(items);
  const turnId = facts.turn.id;
  const orvoLine = orvo ? (
    <OrvoWorkLine
      key="fold"
      status={orvoWorkStatus(facts.turn.blocks, { active: live, pendingQuestion: orvo.pendingQuestion, backgroundTasks: orvo.backgroundTasks })}
      title={orvoTitle}
      agentName={orvo.agentName}
      mascot={orvo.mascot}
      harness={orvo.harness}
      shown={orvo.activeWorkTurnId === turnId}
      onShowWork={orvo.onShowWork && (() => orvo.onShowWork!(turnId, facts.turn.blocks))}
    />
  ) : null;
  // An orvo's started sessions show under the answer that followed their start, once it has stopped streaming.
  const launches = useMemo(() => (isOrvo ? chatPersona().startedSessionsOf(facts.turn.blocks) : []), [isOrvo, facts.turn.blocks]);
  const placed = useMemo(() => chatPersona().placeStartedSessions(items, launches), [items, launches]);
  const launchesLeft = [...placed.atEnd];
  const cardsAfter = (index: number): ReactNode => {
    const after = placed.afterItem.get(index);
    if (!after) return null;
    const item = items[index];
    if (item.type === "block" && item.block.streaming) {
      launchesLeft.push(...after);
      return null;
    }
    return <LaunchedSessionCards key={`launches-${index}`} sessions={launchCards(after, orvo?.launchedSessions)} openSessionId={orvo?.openSessionId} onOpen={orvo?.onOpenSession} />;
  };
  items.forEach((item, index) => {
    if (showFold && index === (promptIndex >= 0 ? promptIndex + 1 : 0)) {
      rows.push(orvoLine ?? <WorkFoldHeader key="fold" title={title} open={open} foldable={hasWork} onToggle={() => props.onToggleWork(turnId, !open)} />);
    }
    const inWork = work.has(index);
    if (inWork && !open) return;
    // The orvo's chat shows of its work only what waits for the user; the side panel shows the rest.
    const orvoBlocks = orvo && item.type !== "block" ? pendingApprovals(item.blocks) : null;
    if (orvoBlocks && !orvoBlocks.length) return;
    const ids = item.type === "block" ? [item.block.id] : item.blocks.map((b) => b.id);
    const current = props.currentBlockId && ids.includes(props.currentBlockId) ? "true" : undefined;
    let body: ReactNode;
    const a = props.actions;
    if (orvoBlocks) body = orvoBlocks.map((b) => <BlockView key={b.id} block={b} layout={props.layout} cwd={props.cwd} onApproval={a.onApproval} onOpenFile={a.onOpenFile} onOpenDiff={a.onOpenDiff} />);
    else if (index === thinkingAt) body = <ThinkingPlaceholder live={live} />;
    else if (item.type === "activity") body = <PhaseList blocks={item.blocks} done={settled || index < lastActivity} onApproval={a.onApproval} onOpenFile={a.onOpenFile} onOpenDiff={a.onOpenDiff} cwd={props.cwd} />;
    else if (item.type === "subagents") body = <SubagentList blocks={item.blocks} onApproval={a.onApproval} />;
    else {
      const b = item.block;
      const lastPrompt = b.id === a.lastPromptId;
      body = (
        <BlockView
          {...a}
          block={b}
          layout={props.layout}
          cwd={props.cwd}
          revealOnMount={props.revealIds.has(b.id)}
          delivery={deliveryOf(a.deliveries, b.id)}
          onEdit={lastPrompt ? a.onEditLastTurn : undefined}
          editing={lastPrompt && !!a.editingLastTurn}
          bubbleTail={props.bubbleTail}
          stackedOnPrevious={index === promptIndex && props.stackedOnPrevious}
        />
      );
    }
    rows.push(
      <div key={ids[0] ?? index} data-transcript-search-item data-transcript-search-current={current} className={inWork ? "zen-fold-item zen-fold-rail" : undefined} data-block-ids={ids.join(" ")}>
        {body}
      </div>,
    );
    if (orvo) rows.push(cardsAfter(index));
  });
  if (showFold && items.length <= (promptIndex >= 0 ? promptIndex + 1 : 0)) {
    rows.push(orvoLine ?? <WorkFoldHeader key="fold" title={title} open={open} foldable={false} onToggle={() => {}} />);
  }
  // A settled turn ends with the sessions not shown yet and the artifacts its blocks name.
  const artifacts = useMemo(() => (settled ? collectArtifactCards(facts.turn.blocks) : []), [settled, facts.turn.blocks]);
  const tail = settled ? (
    <>
      {orvo && <LaunchedSessionCards sessions={launchCards(launchesLeft, orvo.launchedSessions)} openSessionId={orvo.openSessionId} onOpen={orvo.onOpenSession} />}
      <ArtifactResults cards={artifacts} onOpen={props.onOpenArtifact} />
    </>
  ) : null;
  const orvoFooter = useMemo<OrvoFooterParts | undefined>(() => {
    if (!orvo) return undefined;
    const blocks = facts.turn.blocks;
    return {
      durationMs,
      durationShown: showFold,
      work: orvo.onShowWork && orvoWork ? { shown: orvo.activeWorkTurnId === turnId, toggle: () => orvo.onShowWork!(turnId, blocks) } : undefined,
      sessions: orvo.onShowSessions && launches.length ? { shown: orvo.activeSessionsTurnId === turnId, count: launches.length, toggle: () => orvo.onShowSessions!(turnId, blocks) } : undefined,
    };
  }, [orvo, facts.turn.blocks, durationMs, showFold, orvoWork, turnId, launches.length]);
  const className = ["transcript-turn", orvo && !reactionOnly ? "transcript-turn-orvo" : "", props.last ? "transcript-turn-live" : "", props.anchor ? "transcript-turn-anchor" : ""].filter(Boolean).join(" ");
  const row = useRef<HTMLDivElement>(null);
  const holder = useHolder(props.detacher, facts.turn.id, row, props);
  return (
    <div ref={row} className={className} data-transcript-turn={facts.turn.id}>
      {createPortal(
        <>
          {props.separator && <DaySeparator at={props.separator} />}
          {rows}
          <OrchestrationCards blocks={facts.turn.blocks} />
          {tail}
          {footer && <TurnFooter turn={facts.turn} prompt={facts.prompt} actions={props.actions.footer} orvo={orvoFooter} />}
          {props.last && props.accessory}
        </>,
        holder,
      )}
    </div>
  );
});

