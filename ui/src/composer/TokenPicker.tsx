// The lists that open above the composer while the caret stands in a "/" or
// "@" token: commands and skills, files and notes. The field keeps the focus;
// the composer drives the active row with the keys.

import { useEffect, useRef, type ReactNode } from "react";
import { File, Folder, StickyNote } from "../lib/icons";
import type { CommandEntry } from "../prompts";
import type { MentionCandidate } from "./mentions";

function Highlighted({ text, positions, offset = 0 }: { text: string; positions?: number[]; offset?: number }) {
  if (!positions?.length) return <>{text}</>;
  const marks = new Set(positions.map((p) => p - offset));
  return (
    <>
      {[...text].map((ch, i) => (marks.has(i) ? <mark key={i} className="composer-picker-match">{ch}</mark> : <span key={i}>{ch}</span>))}
    </>
  );
}

interface ListProps {
  label: string;
  empty: string;
  count: number;
  active: number;
  onHover(index: number): void;
  onChoose(index: number): void;
  row(index: number): ReactNode;
  rowKey(index: number): string;
  footer?: ReactNode;
  data: Record<string, string>;
}

function PickerList({ footer, data, ...rows }: ListProps) {
  return (
    <div className="composer-picker" {...data}>
      <PickerRows {...rows} />
      {footer}
    </div>
  );
}

export type PickerRowsProps = Omit<ListProps, "footer" | "data"> & { disabled?(index: number): boolean };

/** The rows of a picker: the active one kept in view, hover moving it only when the pointer really moved. */
export function PickerRows({ label, empty, count, active, onHover, onChoose, row, rowKey, disabled }: PickerRowsProps) {
  const list = useRef<HTMLDivElement>(null);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  useEffect(() => {
    list.current?.querySelector<HTMLElement>(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [active]);
  return (
      <div ref={list} role="listbox" aria-label={label} className="composer-picker-list">
        {count === 0 && empty && <div className="composer-picker-empty">{empty}</div>}
        {Array.from({ length: count }, (_, i) => (
          <div
            key={rowKey(i)}
            role="option"
            aria-selected={i === active}
            aria-disabled={disabled?.(i) || undefined}
            data-index={i}
            data-active={i === active || undefined}
            className="composer-picker-row"
            // A list scrolling under a resting pointer does not move the active row.
            onMouseMove={(e) => {
              const at = { x: e.clientX, y: e.clientY };
              const moved = !pointer.current || pointer.current.x !== at.x || pointer.current.y !== at.y;
              pointer.current = at;
              if (moved && i !== active && !disabled?.(i)) onHover(i);
            }}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => !disabled?.(i) && onChoose(i)}
          >
            {row(i)}
          </div>
        ))}
      </div>
  );
}

export interface CommandPickerProps {
  rows: { entry: CommandEntry; match?: { positions: number[] } }[];
  query: string;
  active: number;
  onHover(index: number): void;
  onChoose(index: number): void;
  /** Opens the form that writes a starter skill. */
  onNewSkill?(): void;
}

export function CommandPicker({ rows, query, active, onHover, onChoose, onNewSkill }: CommandPickerProps) {
  return (
    <PickerList
      footer={
        onNewSkill && (
          <button type="button" className="composer-picker-foot" data-new-skill onMouseDown={(e) => e.preventDefault()} onClick={onNewSkill}>
            New skill
          </button>
        )
      }
      label="Commands and skills"
      empty={query ? "No matching commands or skills" : "No commands yet"}
      count={rows.length}
      active={active}
      onHover={onHover}
      onChoose={onChoose}
      rowKey={(i) => `${rows[i].entry.kind}:${rows[i].entry.name}`}
      data={{ "data-command-picker": "" }}
      row={(i) => {
        const { entry, match } = rows[i];
        return (
          <>
            <span className="composer-picker-name" data-command={entry.name}>
              /<Highlighted text={entry.invocation} positions={query ? match?.positions : undefined} />
            </span>
            <span className="composer-picker-detail">{entry.description}</span>
          </>
        );
      }}
    />
  );
}

export interface MentionPickerProps {
  rows: MentionCandidate[];
  query: string;
  active: number;
  loading: boolean;
  notes: boolean;
  empty: string;
  label: string;
  onHover(index: number): void;
  onChoose(index: number): void;
}

export function MentionPicker({ rows, query, active, loading, empty, label, onHover, onChoose }: MentionPickerProps) {
  return (
    <PickerList
      label={label}
      empty={loading ? "Indexing files…" : empty}
      count={loading ? 0 : rows.length}
      active={active}
      onHover={onHover}
      onChoose={onChoose}
      rowKey={(i) => `${rows[i].kind}:${rows[i].path}`}
      data={{ "data-mention-picker": "" }}
      row={(i) => {
        const c = rows[i];
        const slash = c.relative.lastIndexOf("/");
        const parent = slash > 0 ? c.relative.slice(0, slash) : "";
        const nameStart = c.kind === "note" ? 0 : slash + 1;
        return (
          <>
            <span className="composer-picker-icon">{c.kind === "note" ? <StickyNote size={12} /> : c.isDir ? <Folder size={12} /> : <File size={12} />}</span>
            <span className="composer-picker-name" data-mention={c.label}>
              <Highlighted text={c.name} positions={query && c.kind !== "note" ? c.positions : undefined} offset={nameStart} />
              {c.isDir && "/"}
            </span>
            <span className="composer-picker-detail">{c.kind === "note" ? "Note" : <Highlighted text={parent} positions={query ? c.positions : undefined} />}</span>
          </>
        );
      }}
    />
  );
}
