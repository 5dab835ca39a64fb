// "{name} overview": the details of one orvo beside the workspace, with the
// tabs Sessions, Documents, Habits and Changes (each with its count), the
// Activity toggle, and pages stacked over the tabs with a back button.

import { useCallback, useEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { Calendar, ChevronLeft, File, GitCompare, MessageMultiple, Plus, X } from "../../lib/icons";
import { HABIT_LIMIT } from "../habits";
import { useHabits } from "../habitsState";
import { orvoDisplayName, type OrvoEntry } from "../roster";
import { useOrvoRailData } from "../railState";
import { openOrvoDetails, useOrvoDetailsOpen, useOrvoDetailsTabRequest, useOrvoRoster, type OrvoDetailsTab } from "../state";
import { createPortal } from "react-dom";
import { HABIT_LIMIT_LABEL, HabitList, HabitPage, NewHabitPage } from "./HabitsTab";
import { OverviewPageStack, type OverviewPage } from "./OverviewPageStack";
import { ActivityList } from "../../chat";
import type { TranscriptBlock } from "../../transcript/reducer";


/** What a tab shows of the orvo; other features fill in their tabs. */
export interface OrvoDetailsTabProps {
  entry: OrvoEntry;
  /** Reports the tab's count for its label. */
  onCount(n: number): void;
  /** Slides a page over the overview; the same key again replaces its content. */
  openPage(key: string, node: ReactNode): void;
  closePage(key: string): void;
  /** Hides the overview. */
  onClose(): void;
  /** The blocks of the turn whose sessions the chat asked for: the tab shows only what that turn started. */
  turnBlocks?: readonly TranscriptBlock[];
}

/** A turn of the orvo's chat the overview shows: its work in the Activity view, or the sessions it started. */
export interface OrvoTurnPanel {
  kind: "work" | "sessions";
  turnId: string;
  blocks: readonly TranscriptBlock[];
  /** The overview went back to its own tabs. */
  onClear(): void;
}

const contributed = new Map<OrvoDetailsTab, ComponentType<OrvoDetailsTabProps>>();

export function setOrvoDetailsTab(tab: OrvoDetailsTab, view: ComponentType<OrvoDetailsTabProps> | null): void {
  if (view) contributed.set(tab, view);
  else contributed.delete(tab);
}

const EMPTY: Record<Exclude<OrvoDetailsTab, "habits">, (name: string) => string> = {
  sessions: (n) => `Ask ${n} to start a session on one of your projects, like a bug fix or a review, and it shows up here.`,
  documents: (n) => `Ask ${n} to write something up, like a plan or a summary, and it shows up here.`,
  changes: () => "No changes yet.",
};

/** A tab's invitation while it has nothing to show. */
export const orvoTabEmptyText = (tab: Exclude<OrvoDetailsTab, "habits">, name: string): string => EMPTY[tab](name);

const TABS: { id: OrvoDetailsTab; label: string; Icon: typeof File }[] = [
  { id: "sessions", label: "Sessions", Icon: MessageMultiple },
  { id: "documents", label: "Documents", Icon: File },
  { id: "habits", label: "Habits", Icon: Calendar },
  { id: "changes", label: "Changes", Icon: GitCompare },
];

const MIN_WIDTH = 340;
let keptWidth = 400;
const maxWidth = () => Math.min(960, Math.floor(window.innerWidth * 0.62));

type Page = { kind: "habit"; id: string } | { kind: "new-habit" } | null;

/** `inline`: the panel sits beside the orvo's chat; else it floats over the window's right edge. */
export function OrvoDetailsPanel({ entry, onClose, inline = false, turn }: { entry: OrvoEntry; onClose(): void; inline?: boolean; turn?: OrvoTurnPanel }) {
  const name = orvoDisplayName(entry);
  const [tab, setTab] = useState<OrvoDetailsTab>("sessions");
  const asked = useOrvoDetailsTabRequest();
  const seen = useRef(asked?.n ?? 0);
  useEffect(() => {
    if (!asked || asked.n === seen.current) return;
    seen.current = asked.n;
    setTab(asked.tab);
    setActivity(false);
  }, [asked]);
  const [activity, setActivity] = useState(false);
  const [page, setPage] = useState<Page>(null);
  const [width, setWidth] = useState(() => Math.max(MIN_WIDTH, Math.min(keptWidth, maxWidth())));
  const [counts, setCounts] = useState<Partial<Record<OrvoDetailsTab, number>>>({});
  const [tabPages, setTabPages] = useState<OverviewPage[]>([]);
  const openPage = useCallback((key: string, node: ReactNode) => setTabPages((list) => (list.some((p) => p.key === key) ? list.map((p) => (p.key === key ? { key, node } : p)) : [...list, { key, node }])), []);
  const closePage = useCallback((key: string) => setTabPages((list) => list.filter((p) => p.key !== key)), []);
  const { habits } = useHabits(entry.id);
  const resize = useRef<{ x: number; w: number } | null>(null);
  useEffect(() => {
    keptWidth = width;
  }, [width]);
  const count = (t: OrvoDetailsTab) => (t === "habits" ? (habits?.length ?? 0) : (counts[t] ?? 0));
  const habit = page?.kind === "habit" ? habits?.find((h) => h.id === page.id) : undefined;
  const atLimit = !habits || habits.length >= HABIT_LIMIT;
  const Contributed = tab !== "habits" ? contributed.get(tab) : undefined;
  const turnWork = turn?.kind === "work" ? turn : undefined;
  // A file a step edited opens the panel on its changes, as it does from the chat.
  const showChanges = useCallback(() => {
    turnWork?.onClear();
    setActivity(false);
    setTab("changes");
  }, [turnWork]);
  const showActivity = activity || !!turnWork;
  // The Changes tab keeps counting out of sight, for the dot on its icon.
  const ChangesCounter = tab !== "changes" || showActivity ? contributed.get("changes") : undefined;
  const reportCount = (t: OrvoDetailsTab) => (n: number) => setCounts((c) => (c[t] === n ? c : { ...c, [t]: n }));
  const habitPages: OverviewPage[] =
    page?.kind === "new-habit"
      ? [{ key: "new-habit", node: <NewHabitPage orvo={entry.id} onDone={() => setPage(null)} /> }]
      : page?.kind === "habit" && habit
        ? [{ key: `habit:${habit.id}`, node: <HabitPage orvo={entry.id} habit={habit} onBack={() => setPage(null)} /> }]
        : [];
  return (
    <aside className="orvo-details" data-inline={inline || undefined} aria-label={`${name} overview`} style={{ width }}>
      <div
        className="orvo-details-resize"
        role="separator"
        aria-orientation="vertical"
        onPointerDown={(e) => {
          resize.current = { x: e.clientX, w: width };
          e.currentTarget.setPointerCapture(e.pointerId);
        }}
        onPointerMove={(e) => resize.current && setWidth(Math.max(MIN_WIDTH, Math.min(maxWidth(), resize.current.w - (e.clientX - resize.current.x))))}
        onPointerUp={() => (resize.current = null)}
      />
      <header className="orvo-details-head">
        {page ? (
          <button type="button" className="title-bar-button" aria-label="Back" onClick={() => setPage(null)}>
            <ChevronLeft size={14} />
          </button>
        ) : null}
        <span className="orvo-details-title">{name} overview</span>
        {tab === "habits" && !page && (
          <button type="button" className="orvo-button" disabled={atLimit} title={habits && habits.length >= HABIT_LIMIT ? HABIT_LIMIT_LABEL : "New habit"} onClick={() => setPage({ kind: "new-habit" })}>
            <Plus size={12} /> {habits && habits.length >= HABIT_LIMIT ? HABIT_LIMIT_LABEL : "New habit"}
          </button>
        )}
        <button type="button" className="title-bar-button" aria-label="Close" onClick={onClose}>
          <X size={14} />
        </button>
      </header>
      <OverviewPageStack pages={[...habitPages, ...tabPages]}>
        <nav className="orvo-details-tabs" role="tablist" aria-label="Overview">
          {TABS.map((t) => {
            const selected = tab === t.id && !showActivity;
            const n = count(t.id);
            return (
              <button key={t.id} type="button" role="tab" aria-selected={selected} aria-label={`${t.label} ${n}`} title={t.label} data-overview-tab={t.id} className="orvo-settings-tab orvo-details-tab" onClick={() => {
                setTab(t.id);
                setActivity(false);
                turn?.onClear();
              }}>
                <span className="orvo-tab-icon">
                  <t.Icon size={14} aria-hidden />
                  {t.id === "changes" && !selected && n > 0 && <span className="orvo-tab-dot" data-changes-dot aria-hidden />}
                </span>
                <span className="orvo-tab-label">
                  {t.label} <span className="orvo-count">{n}</span>
                </span>
              </button>
            );
          })}
          <button type="button" className="orvo-settings-tab" aria-pressed={showActivity} onClick={() => {
            if (turnWork) turnWork.onClear();
            setActivity(turnWork ? false : (v) => !v);
          }}>
            Activity
          </button>
        </nav>
        <div className="orvo-details-body" role="tabpanel">
          {turnWork ? (
            <ActivityList key={turnWork.turnId} blocks={turnWork.blocks} onOpenDiff={showChanges} />
          ) : activity ? (
            <div className="orvo-settings-hint">Select the activity on one of {name}'s messages to see each step it took.</div>
          ) : tab === "habits" ? (
            habits && habits.length ? (
              <HabitList orvo={entry.id} habits={habits} onOpen={(id) => setPage({ kind: "habit", id })} />
            ) : (
              <div className="orvo-settings-hint">Ask {name} to put recurring work on a schedule, like a morning digest or a weekly report.</div>
            )
          ) : Contributed ? (
            <Contributed entry={entry} onCount={reportCount(tab)} openPage={openPage} closePage={closePage} onClose={onClose} turnBlocks={tab === "sessions" && turn?.kind === "sessions" ? turn.blocks : undefined} />
          ) : (
            <div className="orvo-settings-hint">{EMPTY[tab](name)}</div>
          )}
        </div>
        {ChangesCounter && (
          <div hidden>
            <ChangesCounter entry={entry} onCount={reportCount("changes")} openPage={openPage} closePage={closePage} onClose={onClose} />
          </div>
        )}
      </OverviewPageStack>
    </aside>
  );
}

/** Shows the details panel of the orvo it was opened for, floating, unless that orvo's chat is open (it sits beside it there). */
export function OrvoDetailsHost() {
  const open = useOrvoDetailsOpen();
  const roster = useOrvoRoster();
  const shown = useOrvoRailData().activeId;
  const entry = open && open !== shown ? roster.find((e) => e.id === open) : undefined;
  if (!entry) return null;
  return createPortal(<OrvoDetailsPanel key={entry.id} entry={entry} onClose={() => openOrvoDetails(null)} />, document.body);
}
