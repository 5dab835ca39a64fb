// The Habits tab of an orvo's details: today's timeline and the rest, each
// row with Run now, Pause or Resume and Remove; a habit's page; the new
// habit page.

import { useEffect, useState } from "react";
import { MarkdownView } from "../../chat";
import { nextScheduledRun, scheduleLabel, WEEKDAY_NAMES, type Schedule, type ScheduleKind } from "../../lib/schedule";
import { addHabit, durationText, HABIT_LIMIT, habitStatusText, isHabitDue, type Habit } from "../habits";
import { groupHabits, pauseHabit, removeHabit, resumeHabit, runHabitNow, runningHabits, useHabitClock } from "../habitsState";

const TIME = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });
const WEEKDAY_TIME = new Intl.DateTimeFormat(undefined, { weekday: "long", hour: "numeric", minute: "2-digit" });
const DATE_TIME = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });

export function habitTimeText(at: number, now: number): string {
  if (new Date(at).toDateString() === new Date(now).toDateString()) return `Today ${TIME.format(at)}`;
  return at > now - 6 * 86_400_000 ? WEEKDAY_TIME.format(at) : DATE_TIME.format(at);
}

function HabitButtons({ orvo, habit, now, onRemoved }: { orvo: string; habit: Habit; now: number; onRemoved?(): void }) {
  const isRunning = runningHabits().has(habit.id);
  const due = isHabitDue(habit, now);
  return (
    <span className="orvo-habit-buttons">
      <button type="button" className="orvo-link-button" disabled={isRunning || due} onClick={() => void runHabitNow(orvo, habit.id)}>
        {isRunning ? "Already running" : due ? "Starting" : "Run now"}
      </button>
      <button type="button" className="orvo-link-button" onClick={() => void (habit.enabled ? pauseHabit(orvo, habit.id) : resumeHabit(orvo, habit.id))}>
        {habit.enabled ? "Pause" : "Resume"}
      </button>
      <button type="button" className="orvo-link-button" onClick={() => void removeHabit(orvo, habit.id).then(onRemoved)}>
        Remove
      </button>
    </span>
  );
}

function Group({ title, habits, orvo, now, onOpen }: { title: string; habits: Habit[]; orvo: string; now: number; onOpen(id: string): void }) {
  if (!habits.length) return null;
  return (
    <section className="orvo-habit-group" aria-label={title}>
      <div className="orvo-habit-heading">
        {title} <span className="orvo-count">{habits.length}</span>
      </div>
      {habits.map((h) => (
        <div key={h.id} className="orvo-habit-row" role="button" tabIndex={0} data-habit-row={h.id} onClick={(e) => !(e.target as HTMLElement).closest("button") && onOpen(h.id)}>
          <span className="orvo-habit-name">{h.name}</span>
          <span className="orvo-habit-status">{habitStatusText(h, now, runningHabits().get(h.id))}</span>
          <HabitButtons orvo={orvo} habit={h} now={now} />
        </div>
      ))}
    </section>
  );
}

export function HabitList({ orvo, habits, onOpen }: { orvo: string; habits: Habit[]; onOpen(id: string): void }) {
  const now = useHabitClock();
  const groups = groupHabits(habits, now);
  return (
    <div className="orvo-habits">
      <Group title="Up next today" habits={groups.upNext} orvo={orvo} now={now} onOpen={onOpen} />
      <Group title="Done today" habits={groups.doneToday} orvo={orvo} now={now} onOpen={onOpen} />
      <Group title={groups.laterTitle} habits={groups.later} orvo={orvo} now={now} onOpen={onOpen} />
    </div>
  );
}

const OUTCOME_TEXT = { posted: "Messaged you", quiet: "Nothing to report", failed: "Couldn't finish" } as const;

/** The window's clock, every second while `live`. */
function useSeconds(live: boolean, clock: number): number {
  const [now, setNow] = useState(clock);
  useEffect(() => {
    setNow(Date.now());
    if (!live) return;
    const every = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(every);
  }, [live, clock]);
  return Math.max(now, clock);
}

export function HabitPage({ orvo, habit, onBack }: { orvo: string; habit: Habit; onBack(): void }) {
  const since = runningHabits().get(habit.id);
  const now = useSeconds(since !== undefined, useHabitClock());
  const [open, setOpen] = useState<number | null>(null);
  return (
    <div className="orvo-habit-page">
      <div className="orvo-habit-page-title">{habit.name}</div>
      <HabitButtons orvo={orvo} habit={habit} now={now} onRemoved={onBack} />
      <dl className="orvo-habit-facts">
        <dt>Runs</dt>
        <dd>{habit.enabled ? scheduleLabel(habit.schedule) : "Paused"}</dd>
        {habit.enabled && (
          <>
            <dt>Next</dt>
            <dd>{isHabitDue(habit, now) ? "Starting…" : habitTimeText(habit.nextRunAt, now)}</dd>
          </>
        )}
        <dt>What it does</dt>
        <dd className="orvo-habit-instructions">{habit.instructions}</dd>
      </dl>
      <div className="orvo-settings-label">Recent runs</div>
      {since !== undefined && (
        <div className="orvo-habit-run" data-outcome="running">
          <span className="orvo-habit-run-line">
            <span className="orvo-habit-dot" />
            Running now · {durationText(now - since)}
          </span>
        </div>
      )}
      {habit.runs.length === 0 && since === undefined && <div className="orvo-settings-hint">It hasn't run yet.</div>}
      {habit.runs.map((r, i) => (
        <div key={`${r.at}-${i}`} className="orvo-habit-run" data-outcome={r.outcome}>
          <button type="button" className="orvo-habit-run-line" disabled={!r.report && !r.error} onClick={() => setOpen(open === i ? null : i)}>
            <span className="orvo-habit-dot" />
            {OUTCOME_TEXT[r.outcome]} · {habitTimeText(r.at, now)} · {durationText(r.durationMs)}
          </button>
          {open === i && (r.report ? <MarkdownView className="orvo-habit-run-detail orvo-habit-report" text={r.report} /> : <div className="orvo-habit-run-detail">{r.error}</div>)}
        </div>
      ))}
    </div>
  );
}

const KINDS: { kind: ScheduleKind; label: string }[] = [
  { kind: "daily", label: "Daily" },
  { kind: "weekdays", label: "Weekdays" },
  { kind: "weekly", label: "Weekly" },
  { kind: "hourly", label: "Hourly" },
];

export function NewHabitPage({ orvo, onDone }: { orvo: string; onDone(): void }) {
  const [name, setName] = useState("");
  const [instructions, setInstructions] = useState("");
  const [schedule, setSchedule] = useState<Schedule>({ scheduleKind: "daily", time: "09:00", minute: 0, dayOfWeek: 1 });
  const [error, setError] = useState<string | null>(null);
  const ready = name.trim() !== "" && instructions.trim() !== "";
  const create = async () => {
    if (!ready) return;
    try {
      await addHabit(orvo, name.trim().slice(0, 80), instructions.trim().slice(0, 4000), schedule);
      onDone();
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : "Could not add the habit.");
    }
  };
  return (
    <div className="orvo-habit-page">
      <div className="orvo-habit-page-head">
        <input className="orvo-name-field" placeholder="Name" aria-label="Name" maxLength={80} value={name} onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void create()} />
        <button type="button" className="orvo-button orvo-button-primary" disabled={!ready} onClick={() => void create()}>
          Create
        </button>
      </div>
      <div className="orvo-settings-row">
        <span>Repeats</span>
        <select aria-label="Repeats" value={schedule.scheduleKind} onChange={(e) => setSchedule({ ...schedule, scheduleKind: e.target.value as ScheduleKind })}>
          {KINDS.map((k) => (
            <option key={k.kind} value={k.kind}>
              {k.label}
            </option>
          ))}
        </select>
        {schedule.scheduleKind === "weekly" && (
          <>
            <span>on</span>
            <select aria-label="on" value={schedule.dayOfWeek} onChange={(e) => setSchedule({ ...schedule, dayOfWeek: Number(e.target.value) })}>
              {WEEKDAY_NAMES.map((d, i) => (
                <option key={d} value={i}>
                  {d}
                </option>
              ))}
            </select>
          </>
        )}
        <span>at</span>
        {schedule.scheduleKind === "hourly" ? (
          <select aria-label="at" value={schedule.minute} onChange={(e) => setSchedule({ ...schedule, minute: Number(e.target.value) })}>
            {[0, 15, 30, 45].map((m) => (
              <option key={m} value={m}>
                :{String(m).padStart(2, "0")}
              </option>
            ))}
          </select>
        ) : (
          <input type="time" aria-label="at" value={schedule.time} onChange={(e) => e.target.value && setSchedule({ ...schedule, time: e.target.value })} />
        )}
      </div>
      <div className="orvo-settings-hint">Next: {habitTimeText(nextScheduledRun(schedule, Date.now()), Date.now())}</div>
      <div className="orvo-settings-label">What it does</div>
      <textarea
        className="orvo-soul-field orvo-habit-field"
        aria-label="What it does"
        maxLength={4000}
        placeholder="What it should do on each run, and when it's worth telling you about."
        value={instructions}
        onChange={(e) => setInstructions(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && (e.ctrlKey || e.metaKey) && void create()}
      />
      {error && <div className="orvo-memory-error">{error}</div>}
    </div>
  );
}

export const HABIT_LIMIT_LABEL = `At most ${HABIT_LIMIT} habits`;
