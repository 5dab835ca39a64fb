// The left column of a workspace window: the project rail, the sidebar with
// its tabs (inline, or as a drawer beside the compact rail while closed), its
// width and resizing, and the bottom area with the working agents.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { startEdgeResize } from "../../lib/drag";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { useFitsWidth } from "../../lib/fitsWidth";
import { Chatting, Clock, FileScript, GitBranch, Inbox, Settings } from "../../lib/icons";
import { primaryModText } from "../../lib/platform";
import { GithubStarPrompt } from "../../github";
import { prefs } from "../../lib/preferences";
import {
  changesTabLabel,
  clampSidebarWidth,
  createSwipeTracker,
  DEFAULT_SIDEBAR_WIDTH,
  drawerTabClick,
  rememberedSidebarWidth,
  rememberSidebarWidth,
  sidebarWidthLimits,
  TAB_LABELS,
  type SidebarTabId,
} from "../frame";
import type { AgentCard } from "../workingAgents";
import { projectSlideDirection, readProjectLists, readProjectSlots, takeProjectStep } from "../../projects";
import { ProjectSlide } from "./ProjectSlide";
import { SessionSidebar, type SessionSidebarProps } from "./SessionSidebar";
import { ChatsList, type ChatLists } from "./ChatsList";
import { SidebarPeek } from "./SidebarPeek";
import { WorkingAgentsPanel } from "./WorkingAgentsPanel";

export interface SidebarFrameProps {
  sessions: Omit<SessionSidebarProps, "visible" | "onPlainOpen">;
  /** The sidebar is open inline; closed, the compact rail offers it as a drawer. */
  open: boolean;
  inset?: boolean;
  /** The project rail (full or compact) drawn before the sidebar. */
  rail?: ReactNode;
  compactRail?: boolean;
  /** The Changes tab's content; the tab is offered only with it. */
  changesPanel?: ReactNode;
  /** The Inbox tab's content; the tab is offered only with it. */
  inboxPanel?: ReactNode;
  /** The Explorer tab's content (the project's file tree); the tab is offered only with it. */
  filesPanel?: ReactNode;
  changes?: { additions: number; deletions: number };
  /** The History tab's content (the project's commit history); the tab is offered only with it. */
  historyPanel?: ReactNode;
  onTabChange?(tab: SidebarTabId): void;
  workingAgents: readonly AgentCard[];
  onOpenAgent(id: string, alt: boolean): void;
  onDismissAgent(id: string): void;
  /** The update notice and other bottom rows. */
  bottom?: ReactNode;
  onSettings?(): void;
  projectCount?: number;
  onSwitchProject?(step: 1 | -1): void;
  /** Inset layout: the project header (slots and picker) above the sessions. */
  header?: ReactNode;
  /** Inset layout: the project strip at the very bottom. */
  footer?: ReactNode;
  peekDisabled?: boolean;
  /** A provider's panel handed in by the workspace: it takes the place of the sidebar's tabs and content. */
  providerPanel?: ReactNode;
  /** Each change of this count brings the Sessions tab forward (imported sessions were opened). */
  sessionsRequest?: number;
  /** No rail shown: the project switcher and the view buttons above the tabs. */
  projectBar?: ReactNode;
  /** Chat mode: the chats outside any project take the place of the project's tabs. */
  chats?: ChatLists;
}

const TAB_ICONS = { sessions: Chatting, files: FileScript, changes: GitBranch, inbox: Inbox, graph: Clock } as const;

// What the labelled tabs need: each label with a little room on either side
// (a shrunk tab gives up its padding before its text is cut), the gaps and the
// strip's padding.
const LABEL_ROOM_PX = 4;
function labelledWidth(strip: HTMLDivElement): number {
  const style = getComputedStyle(strip);
  const tabs = [...strip.children] as HTMLElement[];
  const gap = parseFloat(style.columnGap) || 0;
  const padding = (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
  const label = (t: HTMLElement) => (t.firstElementChild?.getBoundingClientRect().width ?? 0) + LABEL_ROOM_PX;
  return tabs.reduce((sum, t) => sum + label(t), 0) + gap * Math.max(0, tabs.length - 1) + padding;
}

function isSwipeIgnored(target: EventTarget | null, e: WheelEvent): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return true;
  let el = target instanceof Element ? target : null;
  for (; el; el = el.parentElement) {
    if (el.matches("input, textarea, select, [contenteditable=''], [contenteditable='true'], [role='slider'], [role='separator']")) return true;
    if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "hidden" && getComputedStyle(el).overflowX !== "visible") return true;
  }
  return false;
}

export function SidebarFrame(p: SidebarFrameProps) {
  const [tab, setTab] = useState<SidebarTabId>("sessions");
  const [drawer, setDrawer] = useState<{ open: boolean; tab: SidebarTabId }>({ open: false, tab: "sessions" });
  const [width, setWidth] = useState(() => clampSidebarWidth(rememberedSidebarWidth(), !!p.inset, window.innerWidth));
  const panel = useRef<HTMLDivElement>(null);
  const drawerRef = useRef<HTMLDivElement>(null);
  const order = prefs.sidebarTabOrder.load();
  // In the inset layout the project's Changes and History live in the right panel.
  const tabs = [
    ...order.filter((t) => t === "sessions" || (t === "inbox" && !!p.inboxPanel) || (t === "changes" && !!p.changesPanel && !p.inset) || (t === "files" && !!p.filesPanel && !p.inset)),
    ...(p.historyPanel && !p.inset ? ["graph" as const] : []),
  ] as SidebarTabId[];
  const drawerAllowed = !p.open && !!p.compactRail;
  const drawerOpen = drawerAllowed && drawer.open;
  const shownTab = p.open ? tab : drawer.tab;
  const latest = useRef(p);
  latest.current = p;

  // The drawer's width animates open and closed; while closing it stays drawn, inert.
  const [drawerPhase, setDrawerPhase] = useState<"closed" | "open" | "closing">("closed");
  useEffect(() => {
    if (drawerOpen) setDrawerPhase("open");
    else setDrawerPhase((ph) => (ph === "open" ? "closing" : ph));
  }, [drawerOpen]);
  useEffect(() => {
    const el = drawerRef.current;
    if (drawerPhase === "closed" || !el) return;
    const still = typeof el.animate !== "function" || (typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches);
    if (still) {
      if (drawerPhase === "closing") setDrawerPhase("closed");
      return;
    }
    const from = `${el.getBoundingClientRect().width}px`;
    const opening = drawerPhase === "open";
    const animation = el.animate([{ width: opening && from === `${width}px` ? "0px" : from }, { width: opening ? `${width}px` : "0px" }], {
      duration: opening ? 200 : 160,
      easing: opening ? "cubic-bezier(0.22, 1, 0.36, 1)" : "cubic-bezier(0.4, 0, 1, 1)",
      fill: "forwards",
    });
    animation.onfinish = () => {
      if (!opening) setDrawerPhase("closed");
      else animation.cancel();
    };
    return () => animation.cancel();
  }, [drawerPhase]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => p.onTabChange?.(p.open || drawerOpen ? shownTab : "sessions"), [shownTab, p.open, drawerOpen]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!p.sessionsRequest) return;
    setTab("sessions");
    setDrawer((d) => ({ ...d, tab: "sessions" }));
  }, [p.sessionsRequest]);
  useEffect(() => {
    if (!drawerAllowed && drawer.open) setDrawer((d) => ({ ...d, open: false }));
  }, [drawerAllowed, drawer.open]);
  useEffect(() => {
    const onResize = () => setWidth((w) => clampSidebarWidth(w, !!latest.current.inset, window.innerWidth));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  // The drawer closes on Escape and on presses outside it and the rail.
  useEffect(() => {
    if (!drawerOpen) return;
    const down = (e: PointerEvent) => {
      const t = e.target as Element | null;
      if (t?.closest?.("[data-sidebar-drawer], [data-compact-project-rail], [data-popover-side]")) return;
      setDrawer((d) => ({ ...d, open: false }));
    };
    window.addEventListener("pointerdown", down, true);
    return () => window.removeEventListener("pointerdown", down, true);
  }, [drawerOpen]);
  useEscapeLayer(drawerRef, () => setDrawer((d) => ({ ...d, open: false })), { enabled: drawerOpen });
  // The session list slides between projects (inset layout); a swipe gives the direction.
  const swipeStep = useRef(0);
  // The project step commands give theirs too; either wins over the slot order.
  const slideDirection = (from: string, to: string) => {
    const swiped = swipeStep.current;
    swipeStep.current = 0;
    const keyed = takeProjectStep(to);
    const given = swiped ? { step: swiped, swipe: true } : keyed ? { step: keyed, swipe: false } : undefined;
    return projectSlideDirection(from, to, { slots: readProjectSlots().paths, strip: readProjectLists(null).all.map((x) => x.path) }, given);
  };
  // Asked before the direction, so it leaves the step for it.
  const takeSwipe = () => swipeStep.current !== 0;
  // A horizontal swipe over the sidebar switches projects (inset layout).
  useEffect(() => {
    const el = panel.current;
    if (!el || !p.inset) return;
    const tracker = createSwipeTracker(() => el.offsetWidth || DEFAULT_SIDEBAR_WIDTH);
    const wheel = (e: WheelEvent) => {
      const step = tracker.feed({ deltaX: e.deltaX, deltaY: e.deltaY, deltaMode: e.deltaMode, time: e.timeStamp, ignored: isSwipeIgnored(e.target, e) }, latest.current.projectCount ?? 0);
      if (step.consume) e.preventDefault();
      if (step.switchBy) {
        swipeStep.current = step.switchBy;
        latest.current.onSwitchProject?.(step.switchBy);
      }
    };
    el.addEventListener("wheel", wheel, { passive: false });
    return () => el.removeEventListener("wheel", wheel);
  }, [p.inset, p.open]);

  // The inset title bar's navigation block is at least as wide as the sidebar below it.
  useEffect(() => {
    const root = document.documentElement;
    if (p.inset && p.open) root.style.setProperty("--inset-rail-width", `${width}px`);
    else root.style.removeProperty("--inset-rail-width");
  }, [p.inset, p.open, width]);
  useEffect(
    () => () => {
      document.documentElement.style.removeProperty("--inset-rail-width");
    },
    [],
  );

  const startResize = (e: React.PointerEvent<HTMLDivElement>) => {
    const el = panel.current;
    if (!el) return;
    const startW = el.offsetWidth;
    startEdgeResize(
      e,
      {
        widthAt: (dx) => clampSidebarWidth(startW + dx, !!latest.current.inset, window.innerWidth),
        paint: (w) => {
          el.style.width = `${w}px`;
          if (latest.current.inset) document.documentElement.style.setProperty("--inset-rail-width", `${w}px`);
        },
        commit: (w) => {
          rememberSidebarWidth(w);
          setWidth(w);
        },
      },
      startW,
    );
  };
  const resetWidth = () => {
    const w = clampSidebarWidth(DEFAULT_SIDEBAR_WIDTH, false, window.innerWidth);
    rememberSidebarWidth(w);
    setWidth(w);
    if (panel.current) panel.current.style.width = `${w}px`;
  };

  const limits = sidebarWidthLimits(!!p.inset, window.innerWidth);
  const counts = p.changes ? changesTabLabel(p.changes.additions, p.changes.deletions) : null;
  // In a narrow sidebar the tabs show their icons, their names as tooltips.
  const [labelStrip, labelsFit] = useFitsWidth(`${tabs.join(" ")} ${counts?.label ?? ""}`, labelledWidth);
  const tabList = (onClick: (t: SidebarTabId) => void, current: SidebarTabId, compact = false) => (
    <div
      ref={compact ? undefined : labelStrip}
      className={compact ? "sidebar-tabs sidebar-tabs-compact" : labelsFit ? "sidebar-tabs" : "sidebar-tabs sidebar-tabs-icons"}
      role="tablist"
      aria-label="Workspace"
    >
      {tabs.map((t) => {
        const Icon = TAB_ICONS[t];
        const iconsOnly = compact || !labelsFit;
        const withCounts = t === "changes" && counts && (counts.additions || counts.deletions);
        // The compact rail marks Changes while there are changes and Sessions while a finished one is unseen.
        const dot = compact && ((t === "changes" && !!withCounts) || (t === "sessions" && p.sessions.unseenFinished.size > 0));
        const label = t === "changes" && counts ? counts.label : t === "sessions" && dot ? "Sessions, new replies" : TAB_LABELS[t];
        return (
          <button
            key={t}
            type="button"
            role="tab"
            className="sidebar-tab"
            data-sidebar-tab={t}
            aria-selected={current === t}
            aria-label={label}
            data-unseen={dot || undefined}
            title={t === "changes" && counts?.tooltip ? counts.tooltip : iconsOnly ? TAB_LABELS[t] : undefined}
            onClick={() => onClick(t)}
          >
            {iconsOnly && (
              <span className="views-list-icon">
                <Icon size={14} aria-hidden />
                {dot && <span className="sidebar-tab-dot" aria-hidden />}
              </span>
            )}
            {!iconsOnly &&
              (withCounts ? (
                <span className="sidebar-tab-counts">
                  {counts.additions && <span className="diff-add-text">{counts.additions}</span>}
                  {counts.deletions && <span className="diff-del-text">{counts.deletions}</span>}
                </span>
              ) : (
                <span>{TAB_LABELS[t]}</span>
              ))}
          </button>
        );
      })}
    </div>
  );

  const sessionList = (shown: boolean) => (
    <SessionSidebar {...p.sessions} dense={!!p.inset} visible={shown} onPlainOpen={() => setDrawer((d) => ({ ...d, open: false }))} />
  );
  const content = (visibleTab: SidebarTabId, shown: boolean) => (
    <>
      <div className="sidebar-session-scroll" hidden={visibleTab !== "sessions"}>
        {p.inset ? (
          <ProjectSlide project={p.sessions.project} direction={slideDirection} takeSwipe={takeSwipe}>
            {sessionList(shown && visibleTab === "sessions")}
          </ProjectSlide>
        ) : (
          sessionList(shown && visibleTab === "sessions")
        )}
      </div>
      {visibleTab === "inbox" && p.inboxPanel && <div className="sidebar-changes sidebar-inbox">{p.inboxPanel}</div>}
      {visibleTab === "changes" && p.changesPanel && <div className="sidebar-changes">{p.changesPanel}</div>}
      {visibleTab === "files" && p.filesPanel && <div className="sidebar-changes sidebar-files">{p.filesPanel}</div>}
      {visibleTab === "graph" && p.historyPanel && <div className="sidebar-changes sidebar-history">{p.historyPanel}</div>}
    </>
  );

  const bottom = (
    <div className="sidebar-bottom">
      <WorkingAgentsPanel cards={p.workingAgents} onOpen={p.onOpenAgent} onDismiss={p.onDismissAgent} />
      {p.bottom}
      {p.onSettings && !p.compactRail && <GithubStarPrompt />}
      {p.onSettings && !p.compactRail && (
        <button type="button" className="sidebar-settings-row" onClick={p.onSettings}>
          <Settings size={14} aria-hidden /> <span>Settings</span> <span className="menu-shortcut">{primaryModText},</span>
        </button>
      )}
    </div>
  );

  return (
    <div className="sidebar-frame" data-sidebar-frame="">
      {p.rail}
      {!p.open && p.compactRail && (
        <div className="sidebar-compact-tabs sidebar-glass" data-compact-project-rail="">
          {tabList((t) => setDrawer((d) => drawerTabClick(t, d)), drawerOpen ? drawer.tab : ("" as SidebarTabId), true)}
        </div>
      )}
      {p.open && (
        <div
          ref={panel}
          className={p.inset ? "sidebar-panel inset-sidebar" : "sidebar-panel body-glass"}
          style={{ width }}
          data-debug-surface={p.providerPanel ? "Provider conversations" : p.chats ? "Chats" : TAB_LABELS[tab]}
        >
          {p.inset && p.header}
          {!p.inset && p.projectBar && (
            <div className="sidebar-project-bar" data-sidebar-project-bar="">
              {p.projectBar}
            </div>
          )}
          {!p.providerPanel && !p.chats && tabs.length > 1 && tabList(setTab, tab)}
          <div className="sidebar-content">{p.providerPanel ?? (p.chats ? <ChatsList {...p.chats} sessions={p.sessions} /> : content(tab, true))}</div>
          {bottom}
          {p.inset && p.footer}
          <div
            className="sidebar-resizer"
            role="separator"
            aria-orientation="vertical"
            aria-label="Resize sidebar"
            aria-valuenow={width}
            aria-valuemin={limits.min}
            aria-valuemax={limits.max}
            onPointerDown={startResize}
            onDoubleClick={resetWidth}
          />
        </div>
      )}
      {p.inset && (
        <SidebarPeek possible={!p.open && !p.peekDisabled} width={width}>
          {p.header}
          <div className="sidebar-content">{content("sessions", true)}</div>
          {bottom}
          {p.footer}
        </SidebarPeek>
      )}
      {drawerPhase !== "closed" && (
        <div ref={drawerRef} className="sidebar-drawer body-glass" data-sidebar-drawer={drawerPhase} inert={drawerPhase === "closing" || undefined} style={{ width }}>
          <div className="sidebar-content">{content(drawer.tab, true)}</div>
        </div>
      )}
    </div>
  );
}
