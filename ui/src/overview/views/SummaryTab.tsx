// The Summary tab: the Left off box and the topics of the chat's notes, the
// empty state with its two buttons, and the Markdown editor of the notes.

import { useEffect, useRef, useState } from "react";
import { MarkdownView } from "../../chat";
import { ChevronDown, ChevronRight } from "../../lib/icons";
import { matchesQuery, type NotesStructure, type Topic } from "../notes";

export const topicKey = (t: Topic, i: number) => `${t.heading}\u0000${i}`;

export function summaryMatches(s: NotesStructure, q: string): { leftOff: boolean; topics: Topic[] } {
  return { leftOff: !!s.leftOff && matchesQuery(q, s.leftOff), topics: s.topics.filter((t) => matchesQuery(q, t.heading, t.body)) };
}

export interface SummaryTabProps {
  notes: string;
  structure: NotesStructure;
  cwd: string;
  query: string;
  open: ReadonlySet<string>;
  onToggle(key: string): void;
  editing: boolean;
  onEdit(on: boolean): void;
  onSave(notes: string): Promise<boolean>;
  writeSummary: { run(): void; disabled: boolean; title?: string };
}

export function SummaryTab(p: SummaryTabProps) {
  if (p.editing) return <SummaryEditor notes={p.notes} cwd={p.cwd} onCancel={() => p.onEdit(false)} onSave={p.onSave} />;
  const { leftOff, topics } = p.structure;
  if (p.query.trim()) {
    const m = summaryMatches(p.structure, p.query);
    if (!m.leftOff && !m.topics.length) return <p className="overview-empty">No matches in the Summary.</p>;
    return (
      <div className="overview-summary">
        {m.leftOff && <LeftOff text={leftOff!} cwd={p.cwd} />}
        {m.topics.map((t, i) => (
          <TopicView key={topicKey(t, i)} topic={t} cwd={p.cwd} open onToggle={() => undefined} />
        ))}
      </div>
    );
  }
  if (!leftOff && !topics.length) {
    return (
      <div className="overview-summary-empty">
        <p className="overview-empty">No summary yet. AI reads this chat and writes what was worked on, grouped by topic, plus where you left off.</p>
        <div className="overview-buttons">
          <button type="button" className="overview-button primary" disabled={p.writeSummary.disabled} title={p.writeSummary.title} onClick={p.writeSummary.run}>
            Write summary
          </button>
          <button type="button" className="overview-button" onClick={() => p.onEdit(true)}>
            Write my own
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="overview-summary">
      {leftOff && <LeftOff text={leftOff} cwd={p.cwd} />}
      {topics.map((t, i) => (
        <TopicView key={topicKey(t, i)} topic={t} cwd={p.cwd} open={p.open.has(topicKey(t, i))} onToggle={() => p.onToggle(topicKey(t, i))} />
      ))}
      <div className="overview-buttons">
        <button type="button" className="overview-button" onClick={() => p.onEdit(true)}>
          {p.notes.trim() ? "Edit summary" : "Write my own"}
        </button>
      </div>
    </div>
  );
}

function LeftOff({ text, cwd }: { text: string; cwd: string }) {
  return (
    <section className="overview-left-off" data-overview-left-off>
      <h3>Left off</h3>
      <MarkdownView text={text} cwd={cwd} />
    </section>
  );
}

function TopicView({ topic, cwd, open, onToggle }: { topic: Topic; cwd: string; open: boolean; onToggle(): void }) {
  return (
    <section className="overview-topic" data-overview-topic={topic.name}>
      <button type="button" className="overview-topic-head" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
        <span className="overview-topic-name">{topic.name || "Notes"}</span>
        {topic.kind && <span className="overview-topic-kind">{topic.kind}</span>}
      </button>
      {open && topic.body && (
        <div className="overview-topic-body">
          <MarkdownView text={topic.body} cwd={cwd} />
        </div>
      )}
    </section>
  );
}

function SummaryEditor({ notes, cwd, onCancel, onSave }: { notes: string; cwd: string; onCancel(): void; onSave(notes: string): Promise<boolean> }) {
  const [draft, setDraft] = useState(notes);
  const [preview, setPreview] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  const save = () => void onSave(draft).then((ok) => ok && onCancel());
  return (
    <div className="overview-editor" onKeyDown={(e) => {
      if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        save();
      } else if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        onCancel();
      }
    }}>
      <div className="overview-editor-modes" role="tablist">
        <button type="button" role="tab" aria-selected={!preview} onClick={() => setPreview(false)}>
          Source
        </button>
        <button type="button" role="tab" aria-selected={preview} onClick={() => setPreview(true)}>
          Preview
        </button>
      </div>
      {preview ? (
        <div className="overview-editor-preview">{draft.trim() ? <MarkdownView text={draft} cwd={cwd} /> : <p className="overview-empty">No summary</p>}</div>
      ) : (
        <textarea
          ref={area}
          className="overview-editor-source"
          aria-label="Summary Markdown"
          placeholder="**Heading (kind)**, then a point per line…"
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
        />
      )}
      <div className="overview-buttons">
        <button type="button" className="overview-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="overview-button primary" onClick={save}>
          Save
        </button>
      </div>
    </div>
  );
}
