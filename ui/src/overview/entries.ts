// What the overview's tabs list, worked out from the transcript: the files
// the chat edited, the Timeline grouped by day, and the text a bookmark shows.

import { isFileEditTool, toolPaths } from "../checkpoints";
import type { TranscriptBlock } from "../transcript/reducer";
import { firstLine, type Bookmark, type TimelinePoint } from "./panelDoc";

export interface FileEntry {
  path: string;
  firstBlockId: string;
  lastBlockId: string;
  edits: number;
}

const finished = (status: unknown) => status === "completed" || status === "success";

/** The edited files, the most recently edited first. */
export function filesChanged(blocks: readonly TranscriptBlock[]): FileEntry[] {
  const byPath = new Map<string, FileEntry & { last: number }>();
  blocks.forEach((b, i) => {
    if (b.role !== "tool" || !b.tool || !finished(b.tool.status) || !isFileEditTool(b.tool)) return;
    for (const path of toolPaths(b.tool)) {
      const e = byPath.get(path);
      if (e) {
        e.lastBlockId = b.id;
        e.edits += 1;
        e.last = i;
      } else byPath.set(path, { path, firstBlockId: b.id, lastBlockId: b.id, edits: 1, last: i });
    }
  });
  return [...byPath.values()].sort((a, b) => b.last - a.last).map(({ last: _l, ...e }) => e);
}

export interface DaySection {
  heading: string;
  points: { point: TimelinePoint; time: number }[];
}

const dayKey = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
};

export function dayHeading(time: number, now: number): string {
  if (time === 0) return "Earlier";
  if (dayKey(time) === dayKey(now)) return "Today";
  const y = new Date(now);
  y.setDate(y.getDate() - 1);
  if (dayKey(time) === dayKey(y.getTime())) return "Yesterday";
  const d = new Date(time);
  const sameYear = d.getFullYear() === new Date(now).getFullYear();
  return d.toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric", ...(sameYear ? {} : { year: "numeric" }) });
}

/** Each point at the time of the latest user message at or before its block, else its own time; newest first, by day. */
export function timelineByDay(points: readonly TimelinePoint[], blocks: readonly TranscriptBlock[], now: number): DaySection[] {
  const userTime = new Map<string, number>();
  let latest: number | undefined;
  for (const b of blocks) {
    if (b.role === "user") latest = b.sentAt ?? b.startedAt ?? latest;
    if (latest !== undefined) userTime.set(b.id, latest);
  }
  const timed = points.map((point, index) => ({ point, index, time: (point.blockId ? userTime.get(point.blockId) : undefined) ?? point.at }));
  timed.sort((a, b) => b.time - a.time || b.index - a.index);
  const sections: DaySection[] = [];
  for (const t of timed) {
    const heading = dayHeading(t.time, now);
    const last = sections[sections.length - 1];
    const sameDay = last && (t.time === 0 ? last.heading === "Earlier" : last.points[0].time !== 0 && dayKey(last.points[0].time) === dayKey(t.time));
    if (sameDay) last.points.push({ point: t.point, time: t.time });
    else sections.push({ heading, points: [{ point: t.point, time: t.time }] });
  }
  return sections;
}

/** What a bookmark without quote and text shows: its block's first line, else "Bookmarked message". */
export function bookmarkFallback(b: Bookmark, blocks: readonly TranscriptBlock[]): string {
  const block = blocks.find((x) => x.id === b.blockId);
  return (block && typeof block.text === "string" && firstLine(block.text)) || "Bookmarked message";
}
