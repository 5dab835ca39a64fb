// The Activity view: a day, week or month of the user's work — totals, the
// timeline or the chart of days, time per project, app, site and phone app,
// and the day's log or the period's AI summary and notes — with the notes
// agent's chip in its header, and the Ask mode with its chats. Everything it
// shows comes from the view's state module.

import "../activity.css";
import { useEffect, useRef, useSyncExternalStore, type ReactNode } from "react";
import { openUrl } from "../../lib/drag/opener";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { activityNotesPref } from "../preferences";
import { anchorOfDateField, backToNowLabel, dateFieldValue, periodHeading, SCOPES, type Scope } from "../periods";
import { dayBuckets, durationText, filterBySources, plural, projectsOf, SOURCES, totalsOf, turnSpans, type Shown } from "../model";
import { activityViewModel } from "../viewModel";
import type { ActivityViewState } from "../viewState";
import { Breakdown } from "./Breakdown";
import { DayChart, Timeline, type Lane } from "./Charts";
import { DayLog, NotesByDay, PeriodSummary } from "./Journal";
import { NotesChip } from "./NotesChip";
import { AskPanel, type AskPanelProps } from "./AskPanel";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";

export const ACTIVITYWATCH_SITE = "https://activitywatch.net/";

export interface ActivityViewProps {
  /** Shown as a workspace tab: the header keeps only the chip. */
  tabbed?: boolean;
  onClose(): void;
  onOpenSession(id: string): void;
  onOpenSettings(): void;
  ask?: AskPanelProps;
}

const SCOPE_LABELS: Record<Scope, string> = { day: "Day", week: "Week", month: "Month" };

function Tile({ label, value, caption }: { label: string; value: string; caption: string }) {
  return (
    <div className="activity-tile" data-tile={label}>
      <div className="activity-tile-label">{label}</div>
      <div className="activity-tile-value">{value}</div>
      <div className="activity-dim activity-tile-caption">{caption}</div>
    </div>
  );
}

function Tiles({ state, shown }: { state: ActivityViewState; shown: Shown }) {
  const desktop = shown.watch?.available ? shown.watch : null;
  const phone = shown.phone?.available ? shown.phone : null;
  const phoneMs = phone ? phone.activeSpans.reduce((n, s) => n + s.end - s.start, 0) : 0;
  const withPhone = !!phone;
  const totals = totalsOf(shown.list.events);
  const orvex = state.sources.includes("orvex");
  const you = desktop || withPhone ? durationText((desktop?.activeMs ?? 0) + phoneMs) : "—";
  const youCaption = desktop ? (withPhone ? "Computer and phone" : desktop.hasAfk ? "Keyboard or mouse in use" : "From window focus") : withPhone ? "Phone only" : "Needs ActivityWatch";
  const meetings = desktop ? shown.watch!.meetings.length : 0;
  return (
    <div className="activity-tiles">
      <Tile label="You, active" value={you} caption={youCaption} />
      {orvex && <Tile label="Agents working" value={durationText(totals.agentMs)} caption={plural(totals.sessions, "session", "sessions")} />}
      {orvex && <Tile label="Prompts" value={String(totals.prompts)} caption={totals.prompts === 0 ? "None sent yet" : "Sent from Orvex"} />}
      <Tile label="Meetings" value={desktop ? durationText(shown.watch!.meetingMs) : "—"} caption={desktop ? `${meetings} ${meetings === 1 ? "call" : "calls"} detected` : "Needs ActivityWatch"} />
    </div>
  );
}

function WatchCard({ error }: { error?: string }) {
  return (
    <div className="activity-card" data-activity-watch-card>
      <strong>Add your own time, apps, and meetings</strong>
      <p className="activity-dim">{`${error || "ActivityWatch is not running."} It is free, open source, and keeps data on this machine. Orvex reads it locally.`}</p>
      <button type="button" className="activity-button" onClick={() => openUrl(ACTIVITYWATCH_SITE).catch(() => console.warn("activity: could not open ActivityWatch site"))}>
        Get ActivityWatch
      </button>
    </div>
  );
}

function PeriodBar({ state, now }: { state: ActivityViewState; now: number }) {
  const model = activityViewModel();
  const loading = state.list.loading || state.watch.loading || (state.sources.includes("phone") && state.phone.loading);
  return (
    <div className="activity-period-bar">
      <div className="activity-segmented" role="radiogroup" aria-label="Period length">
        {SCOPES.map((s) => (
          <button key={s} type="button" role="radio" aria-checked={state.scope === s} onClick={() => model.setScope(s)}>
            {SCOPE_LABELS[s]}
          </button>
        ))}
      </div>
      <button type="button" className="activity-icon-button" aria-label={`Previous ${state.scope}`} onClick={() => model.step(-1)}>‹</button>
      <button type="button" className="activity-icon-button" aria-label={`Next ${state.scope}`} disabled={state.live} onClick={() => model.step(1)}>›</button>
      <h2 className="activity-heading" data-activity-heading>{periodHeading(state.scope, state.anchor, now)}</h2>
      <input
        type="date"
        className="activity-date"
        aria-label="Jump to a date"
        max={dateFieldValue(now)}
        value={dateFieldValue(state.anchor)}
        onChange={(e) => {
          const at = anchorOfDateField(e.currentTarget.value);
          if (at !== null && at <= now) model.setAnchor(at);
        }}
      />
      {!state.live && (
        <button type="button" className="activity-button" onClick={model.today}>
          {backToNowLabel[state.scope]}
        </button>
      )}
      <button type="button" className="activity-button" aria-label="Refresh" data-spinning={loading ? "1" : undefined} onClick={model.refresh}>
        Refresh
      </button>
      <div className="activity-sources" role="group" aria-label="Sources">
        {SOURCES.map((s) => (
          <button key={s.id} type="button" aria-pressed={state.sources.includes(s.id)} data-source={s.id} onClick={() => model.toggleSource(s.id)}>
            {s.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function Body({ state, now, props }: { state: ActivityViewState; now: number; props: ActivityViewProps }) {
  const model = activityViewModel();
  const notesOn = usePreferenceValue(activityNotesPref);
  if (!state.list.data) {
    if (state.list.error && !state.list.loading)
      return (
        <div className="activity-placeholder" role="alert">
          <strong>Could not load activity</strong>
          <p className="activity-dim">{state.list.error}</p>
          <button type="button" className="activity-button" onClick={model.refresh}>Try again</button>
        </div>
      );
    return <p className="activity-placeholder activity-dim" aria-busy="true">Loading activity</p>;
  }
  const has = (id: string) => state.sources.includes(id as never);
  const shown = filterBySources(state.sources, state.list.data, state.watch.data, state.phone.data);
  const desktop = shown.watch?.available ? shown.watch : null;
  const phoneOn = has("phone");
  const dayView = state.scope === "day";
  const liveNow = state.live ? now : null;
  const lanes: Lane[] = [
    { name: "You", spans: desktop?.activeSpans ?? [], empty: desktop ? undefined : "ActivityWatch not running" },
    { name: "Agents", spans: turnSpans(shown.list.events) },
    { name: "Meetings", spans: desktop?.meetings ?? [], empty: desktop ? undefined : "ActivityWatch not running" },
    ...(phoneOn ? [{ name: "Phone", spans: shown.phone?.available ? shown.phone.activeSpans : [], empty: "No phone use" }] : []),
  ];
  const openDay = (day: number, filter: "all" | "notes") => model.openDay(day, filter);
  return (
    <>
      <Tiles state={state} shown={shown} />
      {state.watch.data && !state.watch.data.available && <WatchCard error={state.watch.data.error} />}
      {dayView ? (
        <Timeline day={state.range} lanes={lanes} now={liveNow} />
      ) : (
        <DayChart buckets={dayBuckets(state.range, shown.list.events, desktop)} desktop={!!desktop} now={now} onOpenDay={(d) => openDay(d, "all")} />
      )}
      <div className="activity-columns">
        <Breakdown
          projects={has("orvex") ? projectsOf(shown.list.events) : null}
          watch={shown.watch}
          showApps={has("browser") || has("other")}
          showSites={has("browser")}
          phone={phoneOn ? state.phone : null}
          folded={state.folded}
          onFold={model.fold}
        />
        <div className="activity-journal">
          {dayView ? (
            <DayLog
              list={shown.list}
              filter={state.filter}
              status={state.status}
              onFilter={model.setFilter}
              onRetry={model.retryAgent}
              onOpenSession={(id) => {
                props.onOpenSession(id);
                props.onClose();
              }}
            />
          ) : (
            <>
              <PeriodSummary summary={state.summary} notesOn={notesOn} hasData={shown.list.events.length + shown.list.notes.length > 0} onWrite={model.writeSummary} />
              <NotesByDay notes={shown.list.notes} onOpenDay={(d) => openDay(d, "notes")} />
            </>
          )}
        </div>
      </div>
    </>
  );
}

export function ActivityView(props: ActivityViewProps) {
  const model = activityViewModel();
  const state = useSyncExternalStore(model.subscribe, model.get);
  const now = Date.now();
  useEffect(() => {
    model.show();
    return () => model.hide();
  }, [model]);
  const { onClose } = props;
  const root = useRef<HTMLDivElement>(null);
  useEscapeLayer(root, () => onClose(), { accepts: () => document.querySelector('[data-surface="activity"]')?.getAttribute("aria-hidden") !== "true" });
  let body: ReactNode;
  if (state.mode === "ask") body = props.ask ? <AskPanel {...props.ask} /> : <p className="activity-placeholder activity-dim">Starting an Ask chat…</p>;
  else
    body = (
      <>
        <PeriodBar state={state} now={now} />
        <Body state={state} now={now} props={props} />
      </>
    );
  return (
    <div ref={root} className="activity-view" data-activity-view data-scope={state.scope} data-mode={state.mode}>
      <header className="activity-header">
        {!props.tabbed && <h1 className="activity-title">Activity</h1>}
        <NotesChip status={state.status} onRetry={model.retryAgent} onOpenSettings={props.onOpenSettings} />
        <div className="activity-segmented activity-mode" role="radiogroup" aria-label="Activity view">
          <button type="button" role="radio" aria-checked={state.mode === "activity"} onClick={() => model.setMode("activity")}>Activity</button>
          <button type="button" role="radio" aria-checked={state.mode === "ask"} onClick={() => model.setMode("ask")}>Ask</button>
        </div>
        {!props.tabbed && (
          <button type="button" className="activity-icon-button activity-close" aria-label="Close Activity" onClick={props.onClose}>×</button>
        )}
      </header>
      <div className="activity-scroll">{body}</div>
    </div>
  );
}
