// The Notes view: the list of notes with its filter and "New note", and the
// editor of the open note, saved 400 ms after the last edit through the
// note's own queue. The slim form stacks the editor under the list.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { MarkdownPreview } from "../../chat";
import { ContextMenu, type MenuEntry } from "../../files";
import { ArrowLeft, ChevronDown, Copy, LoaderCircle, MessageSquarePlus, Plus, StickyNote, Trash2, X } from "../../lib/icons";
import { listen } from "../../bridge/core";
import { isProjectFolder, pathKey, projectName, samePath } from "../../lib/paths";
import { MoveToProjectSwitcher } from "../../projects";
import {
  addNoteToChat,
  cachedNotes,
  createNote,
  deleteNote,
  deriveNoteTitle,
  getNote,
  isNoteDeletedError,
  listNotes,
  notesChangedElsewhere,
  noteExcerpt,
  noteInScope,
  noteMatches,
  NOTES_CHANGED_EVENT,
  NOTES_CHANGED_BROADCAST,
  queueNoteWork,
  saveNote,
  type NoteRecord,
} from "../../notes";
import { taskRelativeTime } from "../../tasks";
import { ImageInsertionOverlay, InsertImageButton, isModeToggleKey, NoteModeTabs, NoteTagsEditor, useMarkdownMode, useNoteImageInsertion } from "./NotePieces";
import "../noteViews.css";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { ZenSplit } from "../../zen";

export interface NotesViewProps {
  tabbed?: boolean;
  active?: boolean;
  slim?: boolean;
  cwd: string;
  scopeProject?: string | null;
  recents: readonly string[];
  onClose(): void;
  /** The note to open first (from the app requests). */
  openNoteId?: string | null;
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const noteProject = (n: Pick<NoteRecord, "sourceCwd">) => (n.sourceCwd && isProjectFolder(n.sourceCwd) ? n.sourceCwd : null);
const byUpdated = (a: NoteRecord, b: NoteRecord) => b.updatedAt - a.updatedAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

// Kept while the page lives.
let listWidth = 280;
let lastSelected: string | null = null;

export function NotesView({ tabbed = false, active = true, slim = false, cwd, scopeProject = null, recents, onClose, openNoteId }: NotesViewProps) {
  const [notes, setNotes] = useState<NoteRecord[]>(() => cachedNotes() ?? []);
  const [loading, setLoading] = useState(() => cachedNotes() === null);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState("");
  const [selected, setSelected] = useState<string | null>(() => {
    if (openNoteId) return openNoteId;
    if (slim) return null;
    const cached = cachedNotes() ?? [];
    return cached.some((n) => n.id === lastSelected) ? lastSelected : (cached[0]?.id ?? lastSelected);
  });
  const [creating, setCreating] = useState(false);
  const [menu, setMenu] = useState<HTMLElement | null>(null);
  const [width, setWidth] = useState(listWidth);
  const latest = useRef(0);

  const load = useCallback(async () => {
    const mine = ++latest.current;
    try {
      const list = await listNotes(true);
      if (mine !== latest.current) return;
      setNotes([...list].sort(byUpdated));
      setError(null);
      setSelected((current) => {
        if (slim) return current && list.some((n) => n.id === current) ? current : null;
        if (current && list.some((n) => n.id === current)) return current;
        if (lastSelected && list.some((n) => n.id === lastSelected)) return lastSelected;
        return list[0]?.id ?? null;
      });
    } catch (e) {
      if (mine === latest.current) setError(message(e));
    } finally {
      if (mine === latest.current) setLoading(false);
    }
  }, [slim]);

  useEffect(() => {
    void load();
    const onChange = () => void load();
    const onChangedElsewhere = () => {
      notesChangedElsewhere();
      void load();
    };
    window.addEventListener(NOTES_CHANGED_EVENT, onChange);
    let off = () => undefined as void;
    try {
      off = listen(NOTES_CHANGED_BROADCAST, onChangedElsewhere);
    } catch {
      // without the bridge only this window's changes are heard
    }
    return () => {
      window.removeEventListener(NOTES_CHANGED_EVENT, onChange);
      off();
    };
  }, [load]);
  useEffect(() => {
    if (openNoteId) setSelected(openNoteId);
  }, [openNoteId]);
  useEffect(() => {
    if (!slim && selected) lastSelected = selected;
  }, [slim, selected]);

  // With its menu open the menu keeps Escape; the view itself stays on top.
  const root = useRef<HTMLDivElement>(null);
  useEscapeLayer(
    root,
    () => {
      if (menu) return;
      if (slim && selected) setSelected(null);
      else onClose();
    },
    { enabled: active },
  );

  const scoped = useMemo(() => notes.filter((n) => noteInScope(n, scopeProject, isProjectFolder, samePath)), [notes, scopeProject]);
  const shown = useMemo(() => scoped.filter((n) => noteMatches(n, filter, noteProject(n) ? projectName(noteProject(n)!) : "")), [scoped, filter]);
  const open = shown.find((n) => n.id === selected) ?? scoped.find((n) => n.id === selected) ?? (scopeProject ? shown[0] : undefined) ?? notes.find((n) => n.id === selected);

  const scopes = useMemo(() => {
    const out: { id: string; label: string; folder: string | null; current: boolean }[] = [];
    const seen = new Set<string>();
    const current = isProjectFolder(cwd) ? cwd : null;
    for (const f of [current, ...recents]) {
      if (!f || !isProjectFolder(f) || seen.has(pathKey(f))) continue;
      seen.add(pathKey(f));
      out.push({ id: `project:${f}`, label: projectName(f), folder: f, current: !!current && samePath(f, current) });
    }
    out.push({ id: "personal", label: "Personal", folder: null, current: !current });
    return out;
  }, [cwd, recents]);

  const create = async (folder: string | null) => {
    if (creating) return;
    setCreating(true);
    try {
      const note = await createNote({ title: "", body: "", ...(folder && isProjectFolder(folder) ? { sourceCwd: folder } : {}) });
      await load();
      setSelected(note.id);
      setFilter("");
    } catch (e) {
      setError(message(e));
    } finally {
      setCreating(false);
    }
  };

  const onSaved = (note: NoteRecord) => setNotes((list) => [...list.filter((n) => n.id !== note.id), note].sort(byUpdated));
  const onDeleted = async (id: string) => {
    await load();
    setNotes((list) => {
      if (selected === id) setSelected(slim ? null : (list.find((n) => n.id !== id)?.id ?? null));
      return list;
    });
  };

  const menuItems: MenuEntry[] = scopes.flatMap((s): MenuEntry[] => [...(s.id === "personal" ? [{ kind: "sep" } as const] : []), { kind: "item", id: s.id, label: s.label, checked: s.current }]);

  const list = (
    <div className="notes-list" style={slim ? undefined : { width }}>
      <div className="notes-list-bar">
        <input className="notes-filter" aria-label="Filter notes" placeholder="Filter notes" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <button type="button" className="notes-new" onClick={() => void create(isProjectFolder(cwd) ? cwd : null)} disabled={creating}>
          {creating ? <LoaderCircle size={12} className="spin" aria-hidden /> : <Plus size={12} aria-hidden />} New note
        </button>
        <button type="button" className="notes-file" aria-label="Choose where the note is filed" title="Choose where the note is filed" onClick={(e) => setMenu(e.currentTarget)}>
          <ChevronDown size={12} aria-hidden />
        </button>
      </div>
      <div className="notes-rows" role="list" aria-label="Notes">
        {error && !notes.length ? (
          <div className="notes-message" role="alert">
            {error}
          </div>
        ) : loading && !notes.length ? (
          <div className="notes-message" aria-label="Loading notes">
            <LoaderCircle size={14} className="spin" aria-hidden />
          </div>
        ) : !shown.length ? (
          <div className="notes-message">{filter.trim() ? "No matching notes" : "No notes yet. Save a turn from the transcript, or create one here."}</div>
        ) : (
          shown.map((n) => {
            const project = noteProject(n);
            return (
              <button
                key={n.id}
                type="button"
                role="listitem"
                className="notes-row"
                data-note-id={n.id}
                aria-current={n.id === open?.id || undefined}
                title={[n.title, project ? projectName(project) : "Personal"].join(" · ")}
                onClick={() => setSelected(n.id)}
              >
                <span className="notes-row-meta">
                  <span className="notes-badge">{project ? projectName(project) : "Personal"}</span>
                  <span className="notes-time">{taskRelativeTime(n.updatedAt)}</span>
                </span>
                <span className="notes-row-title">{n.title || "Untitled"}</span>
                <span className="notes-row-excerpt">{noteExcerpt(n.body, n.title)}</span>
                {n.tags.length > 0 && (
                  <span className="notes-row-tags">
                    {n.tags.slice(0, 3).map((t) => `#${t}`).join(" ")}
                    {n.tags.length > 3 ? ` +${n.tags.length - 3}` : ""}
                  </span>
                )}
              </button>
            );
          })
        )}
        {error && notes.length > 0 && (
          <div className="notes-message" role="alert">
            {error}
          </div>
        )}
      </div>
    </div>
  );

  const editor = open ? (
    <NoteEditor
      key={open.id}
      note={open}
      compact={slim}
      recents={recents}
      cwd={cwd}
      onSaved={onSaved}
      onDeleted={onDeleted}
      onAddToChat={(note) => {
        addNoteToChat(note);
        onClose();
      }}
    />
  ) : null;

  return (
    <div ref={root} className="notes-view" data-notes-view data-slim={slim || undefined}>
      {!tabbed && !slim && (
        <header className="notes-header" data-drag-region>
          <button type="button" className="notes-back" onClick={onClose}>
            <ArrowLeft size={14} aria-hidden /> Back to workspace
          </button>
          <StickyNote size={16} aria-hidden />
          <h1>Notes</h1>
        </header>
      )}
      {slim ? (
        <div className="notes-slim">
          <ZenSplit
            name="tool"
            vertical
            label="Resize note"
            first={list}
            second={
              editor && (
                <div className="notes-slim-editor">
                  <div className="notes-slim-bar">
                    <span>Note</span>
                    <button type="button" aria-label="Close note" onClick={() => setSelected(null)}>
                      <X size={12} aria-hidden />
                    </button>
                  </div>
                  <div className="notes-slim-body">{editor}</div>
                </div>
              )
            }
          />
        </div>
      ) : (
        <div className="notes-body">
          {list}
          <div
            className="notes-resize"
            role="separator"
            aria-label="Resize notes list"
            aria-orientation="vertical"
            onDoubleClick={() => setWidth((listWidth = 280))}
            onPointerDown={(e) => {
              const startX = e.clientX;
              const start = width;
              const max = Math.min(420, window.innerWidth / 2);
              const move = (m: PointerEvent) => setWidth((listWidth = Math.max(240, Math.min(max, start + m.clientX - startX))));
              const up = () => {
                window.removeEventListener("pointermove", move);
                window.removeEventListener("pointerup", up);
              };
              window.addEventListener("pointermove", move);
              window.addEventListener("pointerup", up);
            }}
          />
          <div className="notes-editor-area">{editor ?? <div className="notes-message">Select a note</div>}</div>
        </div>
      )}
      {menu && (
        <ContextMenu
          anchor={menu}
          ariaLabel="File note under…"
          header={<div className="notes-menu-header">File note under…</div>}
          items={menuItems}
          onPick={(id) => {
            setMenu(null);
            void create(scopes.find((s) => s.id === id)?.folder ?? null);
          }}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}

interface Edits {
  title?: string;
  body?: string;
  tags?: string[];
}

function NoteEditor({
  note,
  compact,
  recents,
  cwd,
  onSaved,
  onDeleted,
  onAddToChat,
}: {
  note: NoteRecord;
  compact: boolean;
  recents: readonly string[];
  cwd: string;
  onSaved(note: NoteRecord): void;
  onDeleted(id: string): Promise<void>;
  onAddToChat(note: NoteRecord): void;
}) {
  const [edits, setEdits] = useState<Edits>({});
  const [saveError, setSaveError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [mode, setMode] = useMarkdownMode(`note:${note.id}`, !note.body.trim() && note.title === "Untitled" ? "source" : undefined);
  const stored = useRef(note);
  // The view's callbacks change on every render; the editor's save and its close stay put.
  const deletedRef = useRef(onDeleted);
  deletedRef.current = onDeleted;
  const savedRef = useRef(onSaved);
  savedRef.current = onSaved;
  const editsRef = useRef(edits);
  editsRef.current = edits;
  const pendingMove = useRef<string | null | undefined>(undefined);
  const finalizeFor = useRef<string | null>(null);
  const deleting = useRef(false);
  const titleFocused = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    if (!editsRef.current.title && !editsRef.current.body && !editsRef.current.tags) stored.current = note;
  }, [note]);

  const title = edits.title ?? note.title;
  const body = edits.body ?? note.body;
  const tags = edits.tags ?? note.tags;

  const flush = useCallback((): Promise<void> => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    return queueNoteWork(note.id, async () => {
      if (deleting.current) return;
      const base = stored.current;
      const sent = { ...editsRef.current };
      let saveTitle = (sent.title ?? base.title).trim();
      if (!saveTitle) saveTitle = titleFocused.current ? base.title : deriveNoteTitle(sent.body ?? base.body);
      const saveBody = sent.body ?? base.body;
      const saveTags = sent.tags ?? base.tags;
      const move = pendingMove.current;
      const finalize = finalizeFor.current !== null && finalizeFor.current === saveTitle;
      if (!finalize && move === undefined && saveTitle === base.title && saveBody === base.body && saveTags.join("\n") === base.tags.join("\n")) {
        if (mounted.current) setEdits((e) => dropSettled(e, sent, titleFocused.current));
        return;
      }
      try {
        // The store creates a note it does not hold: one deleted elsewhere while open stays deleted.
        if (!(await getNote(note.id))) {
          deleting.current = true;
          await deletedRef.current(note.id);
          return;
        }
        const saved = await saveNote(
          { id: note.id, title: saveTitle, body: saveBody, tags: saveTags, ...(finalize ? { finalizeSlug: true } : {}), ...(move !== undefined ? { sourceCwd: move ?? "" } : base.sourceCwd ? { sourceCwd: base.sourceCwd } : {}) },
          false,
        );
        stored.current = saved;
        if (move !== undefined && pendingMove.current === move) pendingMove.current = undefined;
        if (finalize) finalizeFor.current = null;
        if (mounted.current) {
          setEdits((e) => dropSettled(e, sent, titleFocused.current));
          setSaveError(null);
        }
        savedRef.current(saved);
      } catch (e) {
        // Deleted elsewhere between the check above and the save: it stays deleted.
        if (isNoteDeletedError(e)) {
          deleting.current = true;
          await deletedRef.current(note.id);
          return;
        }
        if (mounted.current) setSaveError(`Could not save note: ${message(e)}`);
      }
    });
  }, [note.id]);

  const edit = (patch: Edits) => {
    setEdits((e) => {
      const next = { ...e, ...patch };
      editsRef.current = next;
      return next;
    });
    if (patch.title !== undefined) finalizeFor.current = null;
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => void flush(), 400);
  };

  // Closing the editor (another note, the view closing) finalizes a pending slug and saves.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (stored.current.slugPending) finalizeFor.current = (editsRef.current.title ?? stored.current.title).trim() || deriveNoteTitle(editsRef.current.body ?? stored.current.body);
      void flush();
    };
  }, [flush]);

  const markdownField = useRef<HTMLTextAreaElement>(null);
  const images = useNoteImageInsertion(note.id, markdownField, body, (text) => edit({ body: text }), setError);

  const remove = async () => {
    deleting.current = true;
    if (timer.current) clearTimeout(timer.current);
    try {
      await queueNoteWork(note.id, () => deleteNote(note.id, false));
      await onDeleted(note.id);
    } catch (e) {
      deleting.current = false;
      setError(message(e));
    }
  };

  const project = noteProject(stored.current);
  return (
    <div
      className="note-editor"
      data-note-editor={note.id}
      data-compact={compact || undefined}
      onKeyDown={(e) => {
        if (isModeToggleKey(e)) {
          e.preventDefault();
          setMode(mode === "preview" ? "source" : "preview");
        }
      }}
    >
      <div className="note-editor-header">
        <span className="note-editor-kind">Note</span>
        {stored.current.slug && <span className="note-editor-slug">note/{stored.current.slug}</span>}
        <span className="notes-badge">{project ? projectName(project) : "Personal"}</span>
        <MoveToProjectSwitcher
          compact
          current={project}
          onChoose={(path) => {
            pendingMove.current = path;
            void flush();
          }}
        />
        <span className="note-mode-spacer" />
        <button type="button" className="note-editor-action" disabled={!body.trim()} onClick={() => onAddToChat({ ...stored.current, title, body, tags })}>
          <MessageSquarePlus size={12} aria-hidden /> Add to chat
        </button>
        <button type="button" className="note-editor-action" onClick={() => void remove()}>
          <Trash2 size={12} aria-hidden /> Delete
        </button>
      </div>
      <input
        className="note-editor-title"
        aria-label="Note title"
        placeholder="Untitled"
        maxLength={200}
        value={title}
        onFocus={() => (titleFocused.current = true)}
        onChange={(e) => edit({ title: e.target.value })}
        onBlur={(e) => {
          titleFocused.current = false;
          let value = e.target.value;
          if (!value.trim()) {
            value = deriveNoteTitle(body);
            edit({ title: value });
          }
          if (stored.current.slugPending) finalizeFor.current = value.trim();
          void flush();
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            e.currentTarget.blur();
          }
        }}
      />
      <div className="note-editor-meta">Updated {taskRelativeTime(stored.current.updatedAt)}</div>
      <NoteTagsEditor tags={tags} onChange={(next) => edit({ tags: next })} />
      {saveError && (
        <div className="note-error" role="alert">
          <span>{saveError}</span>
          <button type="button" onClick={() => void flush()}>
            Retry
          </button>
        </div>
      )}
      {error && (
        <div className="note-error" role="alert">
          {error}
        </div>
      )}
      <NoteModeTabs label="Note sections" mode={mode} onMode={setMode}>
        <InsertImageButton className="note-editor-icon" onPick={images.insert} />
        <button type="button" className="note-editor-icon" aria-label="Copy all Markdown" title="Copy all Markdown" onClick={() => void navigator.clipboard.writeText(body).catch((e: unknown) => setError(message(e)))}>
          <Copy size={12} aria-hidden />
        </button>
      </NoteModeTabs>
      <div className="note-image-zone" ref={images.zoneRef} {...images.zoneProps}>
        {mode === "source" ? (
          <textarea ref={markdownField} className="note-editor-markdown" aria-label="Note Markdown" placeholder="Write…" autoFocus={!body} value={body} onChange={(e) => edit({ body: e.target.value })} onPaste={images.onPaste} />
        ) : body.trim() ? (
          <MarkdownPreview text={body} hardBreaks cwd={project ?? undefined} className="note-editor-preview" />
        ) : (
          <div className="note-editor-empty">No description</div>
        )}
        <ImageInsertionOverlay busy={images.busy} />
      </div>
    </div>
  );
}

/** The edits left once a save of `sent` settled: those changed since stay (the title while its field is focused). */
function dropSettled(current: Edits, sent: Edits, titleFocused: boolean): Edits {
  const out: Edits = { ...current };
  if (out.body === sent.body) delete out.body;
  if (out.tags === sent.tags) delete out.tags;
  if (!titleFocused && out.title === sent.title) delete out.title;
  return out;
}
