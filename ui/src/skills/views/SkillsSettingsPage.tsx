// Settings → Skills: every skill found for the settings' project folder,
// switched-off ones dimmed, with a filter, a rescan, the starter-skill form
// and a preview of the instruction file.

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Copy, Eye, FolderOpen, Plus, RefreshCw, X } from "../../lib/icons";
import { readTextFile, revealPath } from "../../files";
import { MarkdownDocumentPreview, MarkdownViewShell, modeFor, rememberMode, type ViewMode } from "../../fileViews";
import { createSkillFile, NewSkillForm, SKILLS_CHANGE_EVENT, slugifySkillName, type SkillScope } from "../../composer";
import { Toggle } from "../../settings";
import { invalidateSkills, listSkills, readDisabledSkillPaths, saveDisabledSkillPaths, type SkillRecord } from "../catalog";

const iconButton = "rounded p-1 opacity-70 hover:bg-[var(--color-selection-hover)] hover:opacity-100";

function announceChange() {
  invalidateSkills();
  window.dispatchEvent(new CustomEvent(SKILLS_CHANGE_EVENT));
}

export function SkillsSettingsPage({ cwd, header }: { cwd: string; header: ReactNode }) {
  return <SkillsSection key={cwd} cwd={cwd} header={header} />;
}

function SkillsSection({ cwd, header }: { cwd: string; header: ReactNode }) {
  const [list, setList] = useState<SkillRecord[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [filter, setFilter] = useState("");
  const [disabled, setDisabled] = useState<string[]>(() => readDisabledSkillPaths());
  const [adding, setAdding] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [preview, setPreview] = useState<{ skill: SkillRecord; text: string | null; error: string | null; opener: HTMLElement | null } | null>(null);
  const [mode, setMode] = useState<ViewMode>("preview");
  const addButton = useRef<HTMLButtonElement>(null);
  const filterInput = useRef<HTMLInputElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const loadRun = useRef(0);

  const load = useCallback(async () => {
    const run = ++loadRun.current;
    setList(null);
    setLoadError(null);
    try {
      const found = await listSkills(cwd);
      if (run === loadRun.current) setList(Array.isArray(found) ? found : []);
    } catch (e) {
      if (run === loadRun.current) setLoadError(e instanceof Error ? e.message : String(e));
    }
  }, [cwd]);
  useEffect(() => void load(), [load]);
  useEffect(() => {
    const onChange = () => setDisabled(readDisabledSkillPaths());
    window.addEventListener(SKILLS_CHANGE_EVENT, onChange);
    return () => window.removeEventListener(SKILLS_CHANGE_EVENT, onChange);
  }, []);

  const q = filter.trim().toLowerCase();
  const shown = useMemo(() => (list ?? []).filter((s) => !q || [s.name, s.description, s.source, s.path].some((f) => f.toLowerCase().includes(q))), [list, q]);

  const openPreview = (skill: SkillRecord, opener: HTMLElement | null) => {
    setPreview({ skill, text: null, error: null, opener });
    setMode(modeFor(`skill:${skill.path}`, "preview"));
    readTextFile(skill.path).then(
      (text) => setPreview((p) => (p && p.skill.path === skill.path ? { ...p, text } : p)),
      (e: unknown) => setPreview((p) => (p && p.skill.path === skill.path ? { ...p, error: e instanceof Error ? e.message : String(e) } : p)),
    );
  };
  const closePreview = useCallback(() => {
    setPreview((p) => {
      const back = p?.opener && p.opener.isConnected ? p.opener : filterInput.current;
      requestAnimationFrame(() => back?.focus());
      return null;
    });
  }, []);
  // Focus moves to the close button once per opened skill.
  const previewPath = preview?.skill.path;
  useEffect(() => {
    if (previewPath) closeButton.current?.focus();
  }, [previewPath]);
  // Escape inside the page closes the preview before the settings hear it.
  const onPageKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || e.defaultPrevented || !preview) return;
    e.preventDefault();
    closePreview();
  };

  const toggle = (skill: SkillRecord) => {
    const next = disabled.includes(skill.path) ? disabled.filter((p) => p !== skill.path) : [...disabled, skill.path];
    try {
      saveDisabledSkillPaths(next);
      setDisabled(next);
      setActionError(null);
    } catch {
      setActionError("Could not save the skill preference. Try again.");
    }
  };
  const create = async (name: string, scope: SkillScope) => {
    await createSkillFile(cwd, name, scope);
    announceChange();
    setAdding(false);
    void load();
  };

  const count = list ? `${shown.length} ${shown.length === 1 ? "skill" : "skills"}` : "…";
  let body: ReactNode;
  if (loadError) body = <p role="alert">{loadError}</p>;
  else if (!list) body = <p className="opacity-70">Loading skills…</p>;
  else if (list.length === 0) body = <p className="opacity-70">No skills yet. Add skill creates a starter SKILL.md.</p>;
  else if (shown.length === 0) body = <p className="opacity-70">No matching skills</p>;
  else
    body = (
      <ul className="flex flex-col divide-y divide-[var(--color-stroke)]" aria-label="Skills" data-skills-list="">
        {shown.map((s) => {
          const on = !disabled.includes(s.path);
          return (
            <li key={s.path} className={`flex flex-col gap-1 px-2 py-2 ${on ? "" : "opacity-50"} ${preview?.skill.path === s.path ? "bg-[var(--color-selection-subtle)]" : ""}`} data-skill-row={s.name} data-skill-off={on ? undefined : ""}>
              <div className="flex items-center gap-2">
                <button type="button" className="min-w-0 truncate text-left font-medium" title={`Preview ${s.name}`} onClick={(e) => openPreview(s, e.currentTarget)}>
                  {s.name}
                </button>
                <span className="rounded border border-[var(--color-stroke)] px-1 text-[10px] uppercase opacity-70">{s.scope === "user" ? "Personal" : "Project"}</span>
                <span className="text-xs opacity-60">{s.source}</span>
                <span className="flex-1" />
                <Toggle label={`Include ${s.name} in Orvex catalog`} checked={on} onChange={() => toggle(s)} />
              </div>
              {s.description && (
                <p className="truncate text-xs opacity-80" title={s.description}>
                  {s.description}
                </p>
              )}
              <div className="flex items-center gap-1">
                <code className="min-w-0 flex-1 truncate text-[11px] opacity-60" title={s.path}>
                  {s.path}
                </code>
                <button type="button" className={iconButton} aria-label={`Preview skill ${s.name}`} title="Preview skill" onClick={(e) => openPreview(s, e.currentTarget)}>
                  <Eye size={13} />
                </button>
                <button
                  type="button"
                  className={iconButton}
                  aria-label={`Copy path of ${s.name}`}
                  title="Copy path"
                  onClick={() => void navigator.clipboard.writeText(s.path).then(() => setActionError(null), () => setActionError("Could not copy the path to the clipboard."))}
                >
                  <Copy size={13} />
                </button>
                <button
                  type="button"
                  className={iconButton}
                  aria-label={`Reveal ${s.name} in file explorer`}
                  title="Reveal in file manager"
                  onClick={() => void revealPath(s.path).then(() => setActionError(null), (e: unknown) => setActionError(`Could not open the folder: ${e instanceof Error ? e.message : String(e)}`))}
                >
                  <FolderOpen size={13} />
                </button>
              </div>
            </li>
          );
        })}
      </ul>
    );

  return (
    <div className="flex flex-col gap-3" data-skills-page="" onKeyDown={onPageKey}>
      {header}
      <div className="flex items-center gap-2">
        <span className="text-xs opacity-70">{count}</span>
        <input ref={filterInput} className="flex-1 rounded border border-[var(--color-stroke)] bg-transparent px-2 py-1 text-sm" placeholder="Filter" aria-label="Filter skills" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <button
          type="button"
          className={iconButton}
          aria-label="Refresh skills"
          title="Rescan skill folders"
          disabled={!list && !loadError}
          onClick={() => {
            announceChange();
            void load();
          }}
        >
          <RefreshCw size={14} />
        </button>
        <button
          ref={addButton}
          type="button"
          className="flex items-center gap-1 rounded border border-[var(--color-stroke)] px-2 py-1 text-sm hover:bg-[var(--color-selection-hover)]"
          title="Create a starter SKILL.md you can edit"
          aria-label={adding ? "Close skill form" : undefined}
          onClick={() => setAdding((a) => !a)}
        >
          {adding ? <X size={14} /> : <Plus size={14} />} {adding ? "Close" : "Add skill"}
        </button>
      </div>
      {adding && (
        <NewSkillForm
          query={slugifySkillName(filter)}
          cwd={cwd}
          onCreate={create}
          onDismiss={() => {
            setAdding(false);
            addButton.current?.focus();
          }}
        />
      )}
      {actionError && (
        <p role="alert" className="text-xs text-[var(--color-danger)]">
          {actionError}
        </p>
      )}
      <div className="flex flex-wrap gap-4">
        <div className="min-w-[16rem] flex-1">{body}</div>
        {preview && (
          <section role="region" aria-label="Skill preview" className="min-w-[16rem] max-w-[720px] flex-1 rounded border border-[var(--color-stroke)] p-3" data-skill-preview="">
            <div className="mb-1 flex items-center">
              <h3 className="flex-1 font-semibold">{preview.skill.name}</h3>
              <button ref={closeButton} type="button" className={iconButton} aria-label="Close skill preview" title="Close preview (Escape)" onClick={closePreview}>
                <X size={14} />
              </button>
            </div>
            <p className="mb-2 select-text break-all text-[11px] opacity-60">{preview.skill.path}</p>
            {preview.error ? (
              <p role="alert">Could not read SKILL.md. {preview.error}</p>
            ) : preview.text === null ? (
              <p className="opacity-70">Loading skill…</p>
            ) : (
              <MarkdownViewShell
                mode={mode}
                onModeChange={(next) => {
                  rememberMode(`skill:${preview.skill.path}`, next);
                  setMode(next);
                }}
                markdown={preview.text}
                preview={<MarkdownDocumentPreview text={preview.text} metadataLabel="Skill metadata" documentPath={preview.skill.path} />}
                source={<pre className="whitespace-pre-wrap text-xs">{preview.text}</pre>}
              />
            )}
          </section>
        )}
      </div>
      <p className="text-xs opacity-70">
        Hidden skills stay on disk and are excluded from Orvex's file-skill catalog. Provider-managed skills and native commands are unaffected. Skills live in <code>.agents/skills</code> for this project and <code>~/.agents/skills</code> for you personally; harness folders are also picked up.
      </p>
    </div>
  );
}
