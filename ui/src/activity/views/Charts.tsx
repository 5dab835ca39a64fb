// The day's timeline (one lane per kind of span, placed within the window
// the spans need) and the chart of a week's or month's days, each day a
// button that opens it.

import { timeOfDay, type Range, type Span } from "../client";
import { durationText, timelineTicks, timelineWindow, type DayBucket } from "../model";

const HOUR = 3_600_000;
const MIN_SPAN_PCT = 0.35;

export interface Lane {
  name: string;
  spans: (Span & { label?: string })[];
  /** Shown when the lane has no span. */
  empty?: string;
}

function spanTitle(s: Span & { label?: string }): string {
  const times = `${timeOfDay(s.start)}–${timeOfDay(s.end)} · ${durationText(s.end - s.start)}`;
  return s.label ? `${s.label} · ${times}` : times;
}

export function Timeline({ day, lanes, now }: { day: Range; lanes: Lane[]; now: number | null }) {
  const all = lanes.flatMap((l) => l.spans);
  const window = timelineWindow(day, now === null ? all : [...all, { start: now, end: now }]);
  const from = day.start + window.from * HOUR;
  const width = (window.to - window.from) * HOUR;
  const pct = (ms: number) => ((Math.min(Math.max(ms, from), from + width) - from) / width) * 100;
  const hourLabel = (h: number) => (h === 24 ? "24:00" : timeOfDay(day.start + h * HOUR));
  return (
    <div className="activity-timeline" data-activity-timeline data-window={`${window.from}-${window.to}`}>
      {lanes.map((lane) => (
        <div key={lane.name} className="activity-lane" data-lane={lane.name}>
          <div className="activity-lane-name">{lane.name}</div>
          <div className="activity-lane-track">
            {lane.spans
              .filter((s) => s.end > from && s.start < from + width)
              .map((s, i) => (
                <span key={i} className="activity-span" title={spanTitle(s)} style={{ left: `${pct(s.start)}%`, width: `${Math.max(MIN_SPAN_PCT, pct(s.end) - pct(s.start))}%` }} />
              ))}
            {!lane.spans.length && lane.empty && <span className="activity-lane-empty">{lane.empty}</span>}
            {now !== null && now >= from && now <= from + width && <span className="activity-now" style={{ left: `${pct(now)}%` }} aria-hidden />}
          </div>
        </div>
      ))}
      <div className="activity-ticks" aria-hidden>
        <div className="activity-lane-name" />
        <div className="activity-ticks-track">
          {timelineTicks(window).map((h) => (
            <span key={h} className="activity-tick" style={{ left: `${((h - window.from) / (window.to - window.from)) * 100}%` }}>
              {hourLabel(h)}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}

const weekday = (ms: number) => new Date(ms).toLocaleDateString(undefined, { weekday: "short" });

export function DayChart({ buckets, desktop, now, onOpenDay }: { buckets: DayBucket[]; desktop: boolean; now: number; onOpenDay(day: number): void }) {
  const bars: { key: "activeMs" | "agentMs" | "meetingMs"; label: string }[] = desktop
    ? [
        { key: "activeMs", label: "You" },
        { key: "agentMs", label: "Agents" },
        { key: "meetingMs", label: "Meetings" },
      ]
    : [{ key: "agentMs", label: "Agents" }];
  const largest = Math.max(1, ...buckets.flatMap((b) => bars.map((bar) => b[bar.key] ?? 0)));
  const dayOnly = buckets.length > 10;
  return (
    <div className="activity-chart" data-activity-chart>
      <div className="activity-chart-days">
        {buckets.map((b) => {
          const date = new Date(b.start);
          const label = dayOnly ? String(date.getDate()) : `${weekday(b.start)} ${date.getDate()}`;
          const title = [date.toLocaleDateString(undefined, { weekday: "long", day: "numeric", month: "short" }), ...bars.map((bar) => `${bar.label} ${durationText(b[bar.key] ?? 0)}`), `${b.prompts} prompts`].join("\n");
          return (
            <button key={b.start} type="button" className="activity-chart-day" disabled={b.start > now} title={title} onClick={() => onOpenDay(b.start)} data-chart-day={b.start}>
              <span className="activity-chart-bars">
                {bars.map((bar) => (
                  <span key={bar.key} className="activity-chart-bar" data-bar={bar.label} style={{ height: `${((b[bar.key] ?? 0) / largest) * 100}%` }} />
                ))}
              </span>
              <span className="activity-chart-label">{label}</span>
            </button>
          );
        })}
      </div>
      <div className="activity-legend">
        {bars.map((bar) => (
          <span key={bar.key} className="activity-legend-item" data-bar={bar.label}>{bar.label}</span>
        ))}
        <span className="activity-dim">Click a day to open it</span>
      </div>
    </div>
  );
}
