// The scrolling list of one session's conversation: blocks grouped into
// turns, each turn's work folded under a one-line header, the newest output
// followed while the agent streams, older turns paged in and trimmed back.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import type { OnApproval } from "./BlockView";
import type { OnOpenDiff } from "./toolViews";
import type { MessageCallbacks, MessageDelivery } from "./UserMessage";
import { TranscriptContext } from "./context";
import { activeTurnIndex, dropSignInNotices, isNewDay, isReactionOnly, orvoReactions, turnPrompt, turnStartTime, TurnGrouper } from "./turns";
import type { OrvoPanels } from "../workspace";
import { TurnRow, workRange, type LiveInfo, type OrvoRowInfo, type RowActions, type TurnFacts } from "./TurnRow";
import type { AgentMascot } from "./OrvoWorkLine";
import type { ArtifactCardData } from "./TurnCards";
import { backgroundTasksText } from "./liveStatus";
import { keepReadingPlace } from "./readingLine";
import { applyBookmarkHighlights, clearBookmarkHighlights, subscribeBookmarkQuotes, type BookmarkQuote } from "./bookmarkQuotes";
import type { FooterActions } from "./TurnFooter";
import type { PlanActions } from "./PlanCard";
import { TurnDetacher } from "./detach";
import { Glide } from "./glide";
import { pulse, quoteRange } from "./pulse";
import { prefs } from "../lib/preferences";
import { usePreference } from "./markdown/flags";
import { applySearchHighlights, clearSearchHighlights, findTextRanges } from "./searchHighlight";
import { useTextSelection } from "./selection";
import { SelectionToolbar } from "./SelectionToolbar";
import { prefersReducedMotion } from "../lib/appearance";

type Block = TranscriptBlock;

export interface TranscriptViewProps extends MessageCallbacks, OrvoPanels, Omit<FooterActions, "harness" | "model" | "onSaveNote">, Omit<PlanActions, "planHarness" | "planModel" | "planModelSettings" | "planBusy"> {
  blocks: Block[];
  historicalBlockIds?: ReadonlySet<string>;
  initialTurns?: number;
  pageSize?: number;
  hasEarlier?: boolean;
  onLoadEarlier?: (apply: () => void) => Promise<void> | void;
  /** Earlier turns load as the reader scrolls near the top, with a sticky status instead of the button. */
  loadEarlierOnScroll?: boolean;
  onReturnToLatest?: () => void;
  busy?: boolean;
  externalTurnId?: string;
  cwd?: string;
  harness?: string;
  model?: string;
  modelSettings?: Record<string, string>;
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
  onReviewFix?: (issueId: string) => void;
  onJumpToBottomChange?: (show: boolean) => void;
  onJumpToBottomReady?: (jump: () => void) => void;
  onNavigateReady?: (navigate: NavigateToBlock) => void;
  onRevealReady?: (reveal: (blockId: string) => boolean) => void;
  onScrollerChange?: (el: HTMLElement | null) => void;
  latestTurnAccessory?: ReactNode;
  /** Orvo chat mode: new messages rise in at the bottom, days are separated. */
  bottomAligned?: boolean;
  daySeparators?: boolean;
  /** The orvo's name, read by the live header. */
  agentName?: string;
  /** The agent waits for answers to its questions. */
  pendingQuestion?: boolean;
  /** Names of the tasks the agent runs in the background. */
  backgroundTasks?: readonly string[];
  onStopBackgroundTask?: (name: string) => void;
  /** Actions on text selected in one answer: quote it in the composer, keep it as a note or task, bookmark it. */
  onAddToChat?: (text: string) => void;
  onSaveSelectionNote?: (text: string, responseId: string) => Promise<unknown> | unknown;
  onSaveSelectionTask?: (text: string, responseId: string) => Promise<unknown> | unknown;
  onBookmarkQuote?: (text: string, responseId: string) => Promise<unknown> | unknown;
  /** Orvo chat mode: a status line instead of each turn's folded work, which the host's side panel shows. */
  inlineWork?: boolean;
  /** The orvo's mascot (orvo chat mode): it leads the status line; user bubbles get a tail, emoji-only messages and photos stand free. */
  agentMascot?: AgentMascot;
  onOpenArtifact?: (card: ArtifactCardData) => void;
}

export type NavigateToBlock = (blockId?: string, query?: string, quote?: string) => boolean;

const EASE_OUT_RISE = "cubic-bezier(0.22, 1, 0.36, 1)";

export const TRIM_DELAY_MS = 2000;
const NO_WORK: ReadonlySet<number> = new Set();
const FOLLOW_SLACK_PX = 1;
/** Scrolling up to this distance from the top loads earlier turns when loading on scroll. */
export const LOAD_EARLIER_TOP_PX = 160;

function TranscriptViewInner(props: TranscriptViewProps) {
  const { busy = false, managed = false, visible = true, layout = "chat", inlineWork = false } = props;
  const initialTurns = props.initialTurns ?? 20;
  const pageSize = props.pageSize ?? 20;
  const grouper = useRef(new TurnGrouper()).current;
  const blocks = useMemo(() => {
    const shown = dropSignInNotices(props.blocks, props.harness);
    return props.bottomAligned ? orvoReactions(shown) : shown;
  }, [props.blocks, props.harness, props.bottomAligned]);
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
  const detacher = useMemo(() => new TurnDetacher(() => scroller.current), []);
  useEffect(() => () => detacher.dispose(), [detacher]);
  const bottomAligned = !!props.bottomAligned;
  const bubbleTail = bottomAligned && !!props.agentMascot;
  const anchorPref = usePreference(prefs.transcriptAnchor);
  const anchorArmed = useRef(busy);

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
        return { turn, items, settled, prompt: turnPrompt(turn, managed), work: inlineWork ? NO_WORK : workRange(items, settled) };
      }),
    [turns, busy, activeIndex, props.externalTurnId, managed, grouper, inlineWork],
  );

  const shownCount = Math.min(windowSize, facts.length);
  const shown = facts.slice(facts.length - shownCount);
  const separators = useMemo(() => {
    const out = new Map<string, Date>();
    if (!props.daySeparators) return out;
    let previous: number | undefined;
    for (const f of facts) {
      const start = turnStartTime(f.turn, f.prompt);
      if (isNewDay(start, previous)) out.set(f.turn.id, new Date(start!));
      if (start !== undefined) previous = start;
    }
    return out;
  }, [facts, props.daySeparators]);
  const anchoring = anchorPref && !bottomAligned && anchorArmed.current;
  detacher.liveId = facts.length ? facts[facts.length - 1].turn.id : undefined;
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
      // A stored transcript arriving is no new prompt: only a live one arms the anchor.
      if (previousPrompt.current !== undefined || busy) anchorArmed.current = true;
      previousPrompt.current = lastPromptId;
      pinned.current = true;
    }
    if (keepPlace.current !== null && scroller.current) {
      scroller.current.scrollTop += scroller.current.scrollHeight - keepPlace.current;
      keepPlace.current = null;
    } else if (pinned.current && visible) scrollToBottom();
    reportJump();
  });

  // Growth while following glides: the view is at the bottom at once, the text eases up into place.
  const glide = useMemo(() => new Glide(bottomAligned ? 18 : Infinity), [bottomAligned]);
  const glideFrame = useRef(0);
  const busySince = useRef({ busy, until: 0 });
  if (busySince.current.busy && !busy) busySince.current.until = performance.now() + 1200;
  busySince.current.busy = busy;
  const applyGlide = useCallback(() => {
    const inner = content.current;
    if (inner) inner.style.transform = glide.offset ? `translateY(${glide.offset}px)` : "";
  }, [glide]);
  const stopGlide = useCallback(() => {
    cancelAnimationFrame(glideFrame.current);
    glideFrame.current = 0;
    const left = glide.stop();
    applyGlide();
    // The text stays where it was on screen.
    if (left && scroller.current) scroller.current.scrollTop -= left;
  }, [glide, applyGlide]);
  const glidePrompt = useRef(lastPromptId);
  useEffect(() => {
    const el = scroller.current;
    const inner = content.current;
    if (!el || !inner || typeof ResizeObserver === "undefined") return;
    let height = inner.offsetHeight;
    let size = `${el.clientWidth}x${el.clientHeight}`;
    let last = 0;
    const frame = (now: number) => {
      const running = glide.step(last ? now - last : 16.7);
      last = now;
      applyGlide();
      glideFrame.current = running ? requestAnimationFrame(frame) : 0;
      if (!running) last = 0;
    };
    const observer = new ResizeObserver(() => {
      // Hidden (no box): the sizes of the last layout stay, so showing it again is no growth.
      if (!el.clientWidth) return;
      const grew = inner.offsetHeight - height;
      height = inner.offsetHeight;
      const nextSize = `${el.clientWidth}x${el.clientHeight}`;
      const resized = nextSize !== size;
      size = nextSize;
      const newPrompt = glidePrompt.current !== previousPrompt.current;
      glidePrompt.current = previousPrompt.current;
      if (pinned.current && visible) scrollToBottom();
      const live = busySince.current.busy || performance.now() < busySince.current.until;
      if (grew && pinned.current && visible && live && !resized && !prefersReducedMotion() && !(newPrompt && !bottomAligned)) {
        glide.setLimit(bottomAligned ? Infinity : el.clientHeight * 0.75);
        glide.grow(grew, performance.now());
        applyGlide();
        if (!glideFrame.current) glideFrame.current = requestAnimationFrame(frame);
      }
      reportJump();
    });
    observer.observe(el);
    observer.observe(inner);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(glideFrame.current);
      glideFrame.current = 0;
    };
  }, [visible, scrollToBottom, reportJump, glide, applyGlide, bottomAligned]);

  // Far turns detach; a search or a selection in the view keeps everything in place.
  detacher.suspended = !!search.query || !visible;
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const selecting = () => {
      const sel = typeof getSelection === "function" ? getSelection() : null;
      return !!sel && !sel.isCollapsed && !!sel.anchorNode && el.contains(sel.anchorNode);
    };
    const onSelection = () => {
      const was = detacher.suspended;
      detacher.suspended = !!search.query || !visible || selecting();
      if (was !== detacher.suspended || !detacher.suspended) detacher.schedule();
    };
    // Rows leaving or returning can move the scroll offset: a pinned view goes back to the bottom and measures again there.
    detacher.onChange = () => {
      if (!pinned.current || el.scrollHeight - el.clientHeight - el.scrollTop <= FOLLOW_SLACK_PX) return;
      el.scrollTop = el.scrollHeight;
      detacher.schedule();
    };
    const resize = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(detacher.schedule);
    resize?.observe(el);
    el.addEventListener("scroll", detacher.schedule, { passive: true });
    document.addEventListener("selectionchange", onSelection);
    void document.fonts?.ready.then(detacher.schedule);
    detacher.schedule();
    return () => {
      resize?.disconnect();
      el.removeEventListener("scroll", detacher.schedule);
      document.removeEventListener("selectionchange", onSelection);
    };
  }, [detacher, search.query, visible]);

  // Unpinned, the reader's place survives width changes and rows above changing height.
  useEffect(() => {
    const el = scroller.current;
    const inner = content.current;
    if (!el || !inner || !visible) return;
    return keepReadingPlace(el, inner, () => pinned.current);
  }, [visible]);

  // The viewport height the anchored last turn fills.
  useLayoutEffect(() => {
    const el = scroller.current;
    const inner = content.current;
    if (!el || !inner) return;
    // Set only when it changes and while the view has a box: a new value restyles every row.
    let value = "";
    const set = () => {
      if (!el.clientHeight) return;
      const style = getComputedStyle(inner);
      const next = `${Math.max(0, el.clientHeight - (parseFloat(style.paddingTop) + parseFloat(style.paddingBottom) || 0))}px`;
      if (next === value) return;
      value = next;
      el.style.setProperty("--transcript-viewport", next);
    };
    set();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(set);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Prompt rise: a new prompt starts 30 % down the view and glides to its place.
  const riseFor = useRef<string | undefined>(busy ? undefined : lastPromptId);
  const riseAnimations = useRef<Animation[]>([]);
  useEffect(() => {
    if (!lastPromptId || riseFor.current === lastPromptId) return;
    const firstAfterMount = riseFor.current === undefined;
    riseFor.current = lastPromptId;
    for (const a of riseAnimations.current) a.cancel();
    riseAnimations.current = [];
    if (layout !== "chat" || !anchoring || !visible || prefersReducedMotion()) return;
    if (firstAfterMount) {
      const prompts = blocks.filter((b) => b.role === "user" && !b.internal);
      const sent = prompts[0]?.sentAt ?? prompts[0]?.startedAt;
      if (!busy || prompts.length !== 1 || typeof sent !== "number" || Date.now() - sent > 1500) return;
    }
    let frame = 0;
    const start = (tries: number) => {
      const s = scroller.current;
      const row = s?.querySelector<HTMLElement>(`[data-prompt-anchor="${CSS.escape(lastPromptId)}"]`);
      if (!s || !row) {
        if (tries > 0) frame = requestAnimationFrame(() => start(tries - 1));
        return;
      }
      const turn = row.closest<HTMLElement>("[data-transcript-turn]");
      const from = s.getBoundingClientRect().top + s.clientHeight * 0.3;
      const dy = from - row.getBoundingClientRect().top;
      if (!turn || dy <= 1 || typeof row.animate !== "function") return;
      turn.setAttribute("data-prompt-rise", "rising");
      const move = row.animate([{ transform: `translateY(${dy}px)` }, { transform: "none" }], { duration: 560, easing: EASE_OUT_RISE });
      const fade = row.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 480, easing: "ease-out" });
      riseAnimations.current = [move, fade];
      move.onfinish = () => {
        turn.setAttribute("data-prompt-rise", "revealing");
        setTimeout(() => turn.getAttribute("data-prompt-rise") === "revealing" && turn.removeAttribute("data-prompt-rise"), 320);
      };
      move.oncancel = () => turn.removeAttribute("data-prompt-rise");
    };
    frame = requestAnimationFrame(() => start(10));
    return () => cancelAnimationFrame(frame);
  }, [lastPromptId, layout, anchoring, visible, busy, blocks]);

  // Entrance: in bottom-aligned views new messages fade and rise in while pinned.
  const seenMessages = useRef<WeakSet<Element> | null>(null);
  useLayoutEffect(() => {
    const root = content.current;
    if (!root) return;
    const messages = root.querySelectorAll("[data-chat-message]");
    if (!seenMessages.current) {
      seenMessages.current = new WeakSet(messages);
      if (!busy || blocks.filter((b) => b.role === "user").length !== 1) return;
    }
    const seen = seenMessages.current;
    const animate = bottomAligned && pinned.current && visible && !prefersReducedMotion();
    for (const el of messages) {
      if (seen.has(el)) continue;
      seen.add(el);
      if (!animate || typeof (el as HTMLElement).animate !== "function") continue;
      const id = el.closest("[data-block-ids]")?.getAttribute("data-block-ids")?.split(" ")[0];
      const block = id ? blocks.find((b) => b.id === id) : undefined;
      if (!block || block.draft || props.historicalBlockIds?.has(block.id)) continue;
      const user = el.getAttribute("data-chat-message-role") === "user";
      (el as HTMLElement).animate(
        [
          { opacity: 0, transform: `translateY(${user ? 16 : 10}px) scale(${user ? 0.94 : 0.985})`, transformOrigin: user ? "bottom right" : "bottom left" },
          { opacity: 1, transform: "none", transformOrigin: user ? "bottom right" : "bottom left" },
        ],
        { duration: user ? 360 : 280, easing: EASE_OUT_RISE },
      );
    }
  });

  const [scrollerElement, setScrollerElement] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => setScrollerElement(scroller.current), []);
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
    if (!movedDown && !pinned.current && top <= LOAD_EARLIER_TOP_PX) loadOnScroll();
    reportJump();
  };
  const unpin = () => {
    if (!pinned.current) return;
    pinned.current = false;
    stopGlide();
    reportJump();
  };
  const onWheel = (e: React.WheelEvent) => {
    if (e.deltaY >= 0) return;
    unpin();
    if ((scroller.current?.scrollTop ?? 0) <= LOAD_EARLIER_TOP_PX) loadOnScroll();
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

  const canLoad = hiddenGrouped > 0 || (!!props.onLoadEarlier && !!props.hasEarlier);
  const loadOnScroll = () => {
    if (props.loadEarlierOnScroll && canLoad && loading !== "loading") void loadEarlier();
  };

  const onToggleWork = useCallback((turnId: string, open: boolean) => setExpanded((m) => ({ ...m, [turnId]: open })), []);

  // Navigation to a block: its turn shown, its fold opened, the search set, the view unpinned and scrolled to it.
  /** Renders enough older turns to include the block's turn; false when no turn holds it. */
  const reveal = useCallback(
    (blockId: string): number => {
      const index = facts.findIndex((f) => f.turn.blocks.some((b) => b.id === blockId));
      if (index < 0) return -1;
      setWindowSize((w) => Math.max(w, facts.length - index));
      detacher.markChanged(facts[index].turn.id);
      return index;
    },
    [facts, detacher],
  );
  useEffect(() => props.onRevealReady?.((id) => reveal(id) >= 0), [reveal, props.onRevealReady]);

  const navigate = useCallback<NavigateToBlock>(
    (blockId, query, quote) => {
      if (!blockId) {
        setSearch({});
        return true;
      }
      const index = reveal(blockId);
      if (index < 0) return false;
      setExpanded((m) => ({ ...m, [facts[index].turn.id]: true }));
      setSearch({ blockId, query });
      pinned.current = false;
      const el = scroller.current;
      el?.dispatchEvent(new WheelEvent("wheel", { deltaY: -1, bubbles: true }));
      let last = Infinity;
      const step = (tries: number) => {
        const s = scroller.current;
        if (!s) return;
        const item = s.querySelector(`[data-transcript-search-current="true"]`) ?? s.querySelector(`[data-transcript-turn="${CSS.escape(facts[index].turn.id)}"]`);
        if (!item) return void (tries > 0 && requestAnimationFrame(() => step(tries - 1)));
        const match = query ? findTextRanges(item, query)[0] : undefined;
        const top = (match ?? item).getBoundingClientRect().top - s.getBoundingClientRect().top - 42;
        if (Math.abs(top) > 2 && tries > 0 && Math.abs(top) !== last) {
          last = Math.abs(top);
          s.scrollTop += top;
          requestAnimationFrame(() => step(tries - 1));
          return;
        }
        reportJump();
        // With scrolling settled, the item (or the quote inside it) pulses.
        if (!query) setTimeout(() => scroller.current && pulse(scroller.current, (quote && quoteRange(item, quote)) || item), 120);
      };
      requestAnimationFrame(() => step(20));
      return true;
    },
    [facts, reveal, reportJump],
  );
  useEffect(() => props.onNavigateReady?.(navigate), [navigate, props.onNavigateReady]);

  // The current match pulses once the query or current block settled.
  useEffect(() => {
    if (!search.query || !search.blockId || !visible) return;
    const t = setTimeout(() => {
      const s = scroller.current;
      const item = s?.querySelector(`[data-transcript-search-current="true"]`);
      const match = item && findTextRanges(item, search.query!)[0];
      if (s && match) pulse(s, match);
    }, 140);
    return () => clearTimeout(t);
  }, [search.query, search.blockId, visible]);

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

  // Quoted bookmarks of the session are marked inside their blocks, again once per frame on mutations.
  const [bookmarks, setBookmarks] = useState<BookmarkQuote[]>([]);
  useEffect(() => {
    if (!props.sessionId) return setBookmarks([]);
    return subscribeBookmarkQuotes(props.sessionId, setBookmarks);
  }, [props.sessionId]);
  useEffect(() => {
    const root = content.current;
    const owner = scroller.current;
    if (!root || !owner || !visible || !bookmarks.length) return;
    let frame = 0;
    const run = () => {
      frame = 0;
      applyBookmarkHighlights(owner, root, bookmarks);
    };
    run();
    const observer = new MutationObserver(() => {
      if (!frame) frame = requestAnimationFrame(run);
    });
    observer.observe(root, { subtree: true, childList: true, characterData: true });
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
      clearBookmarkHighlights(owner);
    };
  }, [bookmarks, visible, shown.length]);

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
      onReviewFix: props.onReviewFix,
      onAddTask: props.onSaveSelectionTask,
      onAddDraft: props.onAddToSessionManager,
      onOpenPlan: props.onOpenPlan,
      onBuildPlan: props.onBuildPlan,
      planBusy: busy,
      planHarness: props.harness,
      planModel: props.model,
      planModelSettings: props.modelSettings,
      planBuildTargets: props.planBuildTargets,
      footer: {
        onSecondOpinion: props.onSecondOpinion,
        onHandoff: props.onHandoff,
        onContinue: props.onContinue,
        continueProjectCwd: props.continueProjectCwd ?? props.cwd,
        continueEstimate: props.continueEstimate,
        continueAccounts: props.continueAccounts,
        operatorOn: props.operatorOn,
        onBranch: props.onBranch,
        onSidechat: props.onSidechat,
        onBookmarkTurn: props.onBookmarkTurn,
        bookmarkedBlockIds: props.bookmarkedBlockIds,
        onSaveNote: props.onSaveNote,
        onAddToSessionManager: props.onAddToSessionManager,
        hideTurnMetrics: props.hideTurnMetrics,
        agentName: props.agentName,
        harness: props.harness,
        model: props.model,
      },
    }),
    [props.onOpenPlan, props.onBuildPlan, busy, props.harness, props.model, props.modelSettings, props.planBuildTargets, props.onSecondOpinion, props.onHandoff, props.onContinue, props.continueProjectCwd, props.cwd, props.continueEstimate, props.continueAccounts, props.operatorOn, props.onBranch, props.onSidechat, props.onBookmarkTurn, props.bookmarkedBlockIds, props.onAddToSessionManager, props.hideTurnMetrics, props.agentName, props.onApproval, props.onOpenFile, props.onOpenDiff, props.messageDeliveries, props.onRetryMessage, props.onSendMessageNow, props.onSendDraft, props.onRemoveDraft, props.onEditDraft, props.onSaveNote, props.onEditLastTurn, props.editingLastTurn, lastPromptId, props.onReviewFix, props.onSaveSelectionTask],
  );

  const liveInfo = useMemo<LiveInfo>(
    () => ({ agentName: props.agentName, pendingQuestion: !!props.pendingQuestion, managed, backgroundTasks: props.backgroundTasks }),
    [props.agentName, props.pendingQuestion, managed, props.backgroundTasks],
  );
  const orvo = useMemo<OrvoRowInfo | undefined>(
    () =>
      inlineWork
        ? {
            agentName: props.agentName,
            mascot: props.agentMascot,
            harness: props.harness,
            pendingQuestion: !!props.pendingQuestion,
            backgroundTasks: props.backgroundTasks?.length ?? 0,
            onShowWork: props.onShowWork,
            activeWorkTurnId: props.activeWorkTurnId,
            onShowSessions: props.onShowSessions,
            activeSessionsTurnId: props.activeSessionsTurnId,
            launchedSessions: props.launchedSessions,
            onOpenSession: props.onOpenSession,
            openSessionId: props.openSessionId,
          }
        : undefined,
    [inlineWork, props.agentName, props.agentMascot, props.harness, props.pendingQuestion, props.backgroundTasks, props.onShowWork, props.activeWorkTurnId, props.onShowSessions, props.activeSessionsTurnId, props.launchedSessions, props.onOpenSession, props.openSessionId],
  );
  const idleTasks = !busy && !props.externalTurnId && props.backgroundTasks?.length ? props.backgroundTasks : undefined;

  const context = useMemo(() => ({ visible, paced: !bottomAligned, sessionId: props.sessionId }), [visible, bottomAligned, props.sessionId]);
  return (
    <TranscriptContext.Provider value={context}>
      <div ref={scroller} className={`agent-transcript h-full min-h-0 w-full overflow-y-auto${inlineWork ? " orvo-transcript-fades scrollbar-none" : ""}`} onScroll={onScroll} onWheel={onWheel} onKeyDown={onKeyDown} tabIndex={-1}>
        <div ref={content} data-transcript-content className="mx-auto flex max-w-[52rem] flex-col gap-3 px-5 py-4">
          {props.loadEarlierOnScroll ? (
            loading !== "idle" && (
              <div role="status" className="sticky top-0 z-10 self-center rounded-md bg-[var(--color-background-base)] px-2 py-1 text-[12px] opacity-70" data-load-earlier-status={loading}>
                {loading === "loading" ? "Loading earlier messages…" : "Couldn't load earlier messages. Scroll up to retry."}
              </div>
            )
          ) : canLoad && (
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
            const before = i > 0 ? shown[i - 1] : facts[facts.length - shownCount - 1];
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
                detacher={detacher}
                separator={separators.get(f.turn.id)}
                anchor={last && anchoring && !!f.prompt}
                accessory={last && !props.parked ? props.latestTurnAccessory : undefined}
                liveInfo={liveInfo}
                bubbleTail={bubbleTail}
                stackedOnPrevious={!!before && isReactionOnly(before.turn)}
                orvo={orvo}
                onOpenArtifact={props.onOpenArtifact}
              />
            );
          })}
          {idleTasks && <BackgroundTasks names={idleTasks} onStop={props.onStopBackgroundTask} />}
        </div>
      </div>
      <SelectionActions root={scrollerElement} {...props} />
    </TranscriptContext.Provider>
  );
}

/** The toolbar over text selected in one answer, when the host offers any action on it. */
function SelectionActions({ root, onAddToChat, onSaveSelectionNote, onSaveSelectionTask, onBookmarkQuote }: { root: HTMLElement | null } & TranscriptViewProps) {
  const enabled = !!(onAddToChat || onSaveSelectionNote || onSaveSelectionTask || onBookmarkQuote);
  const { selection, dismiss } = useTextSelection(root, enabled);
  if (!selection) return null;
  return (
    <SelectionToolbar
      selection={selection}
      onAddToChat={onAddToChat}
      onAddToNotes={onSaveSelectionNote && ((text: string) => onSaveSelectionNote(text, selection.responseId))}
      onAddToTask={onSaveSelectionTask}
      onBookmark={onBookmarkQuote}
      onDismiss={dismiss}
    />
  );
}

/** The tasks an idle agent still runs in the background, each with its stop button. */
function BackgroundTasks({ names, onStop }: { names: readonly string[]; onStop?: (name: string) => void }) {
  return (
    <div className="flex flex-wrap items-center gap-2 text-[12px] opacity-60" data-background-tasks>
      <span>{backgroundTasksText(names.length)}</span>
      {names.map((name) => (
        <span key={name} className="inline-flex items-center gap-1 rounded bg-white/5 px-1.5 py-0.5">
          {name}
          {onStop && (
            <button type="button" className="rounded px-1 hover:bg-white/10" title={`Ask Claude to stop "${name}"`} aria-label={`Stop background task ${name}`} onClick={() => onStop(name)}>
              ×
            </button>
          )}
        </span>
      ))}
    </div>
  );
}

/** Re-renders nothing while it stays invisible. */
export const TranscriptView = memo(TranscriptViewInner, (a, b) => {
  if (a.visible === false && b.visible === false && a.parked === b.parked) return true;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof TranscriptViewProps>;
  for (const k of keys) if (a[k] !== b[k]) return false;
  return true;
});
