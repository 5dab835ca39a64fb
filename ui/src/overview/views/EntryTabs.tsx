// The Timeline, Bookmarks and Files changed tabs of the Session overview.

import { useState } from "react";
import { Bookmark, Bulb, CircleAlert, File, Flag, Pencil, X, ExternalLink, Zap } from "../../lib/icons";
import type { TranscriptBlock } from "../../transcript/reducer";
import { bookmarkFallback, timelineByDay, type FileEntry } from "../entries";
import { matchesQuery } from "../notes";
import type { Bookmark as BookmarkEntry, PanelDocument, TimelinePoint } from "../panelDoc";
import { EntryRow } from "./EntryRow";

export const KIND_LABEL: Record<TimelinePoint["kind"], string> = { event: "Event", decision: "Decision", found: "Found" };
const KIND_ICON = { event: <Zap size={13} />, decision: <Flag size={13} />, found: <Bulb size={13} /> };

const clock = (t: number) => (t ? new Date(t).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" }) : "");
const dateTime = (t: number) => (t ? new Date(t).toLocaleString(undefined, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }) : "");

export interface TabContext {
  blocks: readonly TranscriptBlock[];
  loadedIds: ReadonlySet<string>;
  query: string;
  jump(blockId: string, quote?: string): void;
}

export const EARLIER = "Earlier in this chat";

export const pointMatches = (p: TimelinePoint, q: string) => matchesQuery(q, p.text, p.kind);
export const bookmarkMatches = (b: BookmarkEntry, q: string, blocks: readonly TranscriptBlock[]) =>
  matchesQuery(q, b.text, b.quote, b.text ? undefined : bookmarkFallback(b, blocks));
export const fileMatches = (f: FileEntry, q: string) => matchesQuery(q, f.path);

export function TimelineTab(p: TabContext & { doc: PanelDocument; loaded: boolean; onEdit(id: string, text: string): void; onDelete(id: string): void }) {
  const [editing, setEditing] = useState<string | null>(null);
  if (!p.loaded) return <p className="overview-empty" data-overview-loading>Loading…</p>;
  if (!p.doc.points.length)
    return <p className="overview-empty">No timeline yet. Use the sparkle to write it: AI logs what happened, what was decided and what came up, each linked to its message.</p>;
  const shown = p.doc.points.filter((x) => pointMatches(x, p.query));
  if (!shown.length) return <p className="overview-empty">No matches in the Timeline.</p>;
  const sections = timelineByDay(shown, p.blocks, Date.now());
  return (
    <div className="overview-sections">
      {sections.map((s, i) => (
        <section key={`${s.heading}-${i}`}>
          <h3 className="overview-day">{s.heading}</h3>
          <ul className="overview-list">
            {s.points.map(({ point, time }) => {
              const loaded = !!point.blockId && p.loadedIds.has(point.blockId);
              const meta = [loaded || !point.blockId ? clock(time) : EARLIER, KIND_LABEL[point.kind], point.edited ? "edited" : ""].filter(Boolean).join(" · ");
              return (
                <EntryRow
                  key={point.id}
                  kindAttr={`point-${point.kind}`}
                  icon={KIND_ICON[point.kind]}
                  text={point.text}
                  meta={meta}
                  onJump={loaded ? () => p.jump(point.blockId!) : undefined}
                  editing={editing === point.id}
                  onEditEnd={() => setEditing(null)}
                  onSave={(t) => p.onEdit(point.id, t)}
                  actions={[
                    { label: "Edit point", icon: <Pencil size={12} />, run: () => setEditing(point.id) },
                    { label: "Delete", icon: <X size={12} />, run: () => p.onDelete(point.id) },
                  ]}
                />
              );
            })}
          </ul>
        </section>
      ))}
    </div>
  );
}

export function BookmarksTab(p: TabContext & { doc: PanelDocument; loaded: boolean; onEdit(id: string, text: string): void; onDelete(id: string): void }) {
  const [editing, setEditing] = useState<string | null>(null);
  if (!p.loaded) return <p className="overview-empty" data-overview-loading>Loading…</p>;
  if (!p.doc.bookmarks.length)
    return <p className="overview-empty">No bookmarks yet. Use the bookmark button under a reply, or select text in a reply and choose Bookmark.</p>;
  const shown = p.doc.bookmarks.filter((b) => bookmarkMatches(b, p.query, p.blocks)).reverse();
  if (!shown.length) return <p className="overview-empty">No matching bookmarks.</p>;
  return (
    <ul className="overview-list">
      {shown.map((b) => {
        const loaded = p.loadedIds.has(b.blockId);
        const text = b.text || (b.quote ? "" : bookmarkFallback(b, p.blocks));
        return (
          <EntryRow
            key={b.id}
            kindAttr="bookmark"
            icon={b.quote ? <CircleAlert size={13} /> : <Bookmark size={13} />}
            quote={b.quote}
            text={text}
            meta={loaded ? dateTime(b.at) : `${dateTime(b.at)}${b.at ? " · " : ""}${EARLIER}`}
            onJump={loaded ? () => p.jump(b.blockId, b.quote) : undefined}
            editing={editing === b.id}
            onEditEnd={() => setEditing(null)}
            onSave={(t) => p.onEdit(b.id, t)}
            placeholder={b.quote ? "Add a note" : undefined}
            actions={[
              { label: b.quote ? "Edit note" : "Edit bookmark", icon: <Pencil size={12} />, run: () => setEditing(b.id) },
              { label: "Delete", icon: <X size={12} />, run: () => p.onDelete(b.id) },
            ]}
          />
        );
      })}
    </ul>
  );
}

export function FilesTab(p: TabContext & { files: FileEntry[]; cwd: string; folderOf(path: string): string | null; onOpen(path: string): void }) {
  if (!p.files.length) return <p className="overview-empty">No files edited in this chat yet.</p>;
  const shown = p.files.filter((f) => fileMatches(f, p.query));
  if (!shown.length) return <p className="overview-empty">No matching files.</p>;
  return (
    <ul className="overview-list">
      {shown.map((f) => {
        const name = f.path.replace(/\\/g, "/").split("/").pop() || f.path;
        const folder = p.folderOf(f.path);
        const count = f.edits === 1 ? "1 edit" : `${f.edits} edits`;
        return (
          <EntryRow
            key={f.path}
            kindAttr="file"
            icon={<File size={13} />}
            text={name}
            meta={[folder, count].filter(Boolean).join(" · ")}
            onJump={p.loadedIds.has(f.lastBlockId) ? () => p.jump(f.lastBlockId) : undefined}
            actions={[{ label: "Open file", icon: <ExternalLink size={12} />, run: () => p.onOpen(f.path) }]}
          />
        );
      })}
    </ul>
  );
}

