// The quick composer's card: the workspace buttons, the prompt with its mode
// commands, the attachment chips and the toolbar with project, model and
// permission choices, "Save to Draft" and "Start". Stand-alone in the quick
// composer window; the core hides the window once a launch is queued.
//
// The card's task kind ("Create" → "Task") and its use as the Session
// Manager's draft editor belong to the Task Manager and Session Manager
// views; they plug in at `QUICK_TASK_KIND` and `QuickComposerProps.embedded`.

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { AccessPicker, ModePill, QUICK_MODE_COMMANDS, detectModeCommand, filterCommands, replaceToken, tokenAtCaret, BUILTIN_COMMANDS } from "../composer";
import { attachmentsFromPaths, pickAttachments, MAX_ATTACHMENTS, type ComposerAttachment } from "../attachments";
import { harnessLabel } from "../harness/types";
import { registerModelCatalog, setHarnessAvailability, type ModelRecord } from "../harness/modelRegistry";
import { Paperclip, X, ChevronDown, Folder } from "../lib/icons";
import { pathKey, projectName, tildePath } from "../lib/paths";
import { primaryModText } from "../lib/platform";
import { startWindowDrag } from "../lib/windowDrag";
import { QuickModelSelector, lastModel, lastModelSettings, preferredModel, pushRecentModel, resolveModel, saveLastModelSettings, setPickerRefresh } from "../models";
import { LAUNCHABLE_HARNESSES } from "./delivery";
import {
  ATTACHMENTS_UNSUPPORTED,
  PROJECT_KEY,
  acceptsAttachments,
  buildQuickLaunch,
  defaultProject,
  promptPlaceholder,
  quickProjectList,
  resolveQuickWorkspace,
  sendBlocked,
  type SubmitAction,
  type WorkspaceChoice,
} from "./launch";
import { applyStoredAppearance, dismissComposer, fitComposer, onCatalog, onComposerShown, releaseCaptures, requestCatalog, submitQuickLaunch, takeScreenshot } from "./composerBridge";
import { QuickWorkspaceButtons } from "./QuickWorkspaceButtons";

/** Where the task kind of the card plugs in; none yet in this window. */
export const QUICK_TASK_KIND = null;

type Picker = "commands" | "project" | "model" | "permissions" | "attachments" | null;

const MODE_NAMES: ReadonlySet<string> = new Set(QUICK_MODE_COMMANDS);
const MODE_ENTRIES = BUILTIN_COMMANDS.filter((c) => MODE_NAMES.has(c.name)).sort((a, b) => QUICK_MODE_COMMANDS.indexOf(a.name as never) - QUICK_MODE_COMMANDS.indexOf(b.name as never));

function defaultChoice(): { harness: string; model: string } {
  const last = lastModel();
  const harness = last && (LAUNCHABLE_HARNESSES as readonly string[]).includes(last.harness) ? last.harness : "claude";
  return { harness, model: preferredModel(harness) };
}

/** Installs a "quick_composer_catalog" answer: model lists and the available harnesses. */
export function installCatalog(payload: unknown): string[] | null {
  if (!payload || typeof payload !== "object") return null;
  const { models, availableHarnesses } = payload as { models?: unknown; availableHarnesses?: unknown };
  if (!models || typeof models !== "object" || !Array.isArray(availableHarnesses)) return null;
  for (const [h, list] of Object.entries(models as Record<string, unknown>)) {
    if (!(LAUNCHABLE_HARNESSES as readonly string[]).includes(h) || !Array.isArray(list)) continue;
    const entries = list.filter((m): m is ModelRecord => !!m && typeof m === "object" && typeof m.id === "string" && typeof m.name === "string" && m.harness === h);
    if (entries.length) registerModelCatalog(h, entries);
  }
  const available = availableHarnesses.filter((h): h is string => typeof h === "string" && (LAUNCHABLE_HARNESSES as readonly string[]).includes(h));
  setHarnessAvailability(Object.fromEntries(LAUNCHABLE_HARNESSES.map((h) => [h, available.includes(h)])));
  return available;
}

export function QuickComposer() {
  const [projects, setProjects] = useState<string[]>(() => quickProjectList());
  const [project, setProject] = useState<string | null>(() => defaultProject(projects));
  const [{ harness, model }, setModel] = useState(defaultChoice);
  const [modelSettings, setModelSettings] = useState<Record<string, string>>(() => lastModelSettings());
  const [runtimeMode, setRuntimeMode] = useState("supervised");
  const [workspace, setWorkspace] = useState<WorkspaceChoice | null>(() => (project ? { cwd: project, mode: "current" } : null));
  const [text, setText] = useState("");
  const [files, setFiles] = useState<ComposerAttachment[]>([]);
  const [loading, setLoading] = useState(false);
  const [picker, setPicker] = useState<Picker>(null);
  const [gitOpen, setGitOpen] = useState(false);
  const [available, setAvailable] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [commandIndex, setCommandIndex] = useState(0);
  const [projectQuery, setProjectQuery] = useState("");
  const prompt = useRef<HTMLTextAreaElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const filesRef = useRef(files);
  filesRef.current = files;

  const modelRecord = useMemo(() => resolveModel(harness, model), [harness, model, available]);
  const focusPrompt = useCallback(() => {
    const el = prompt.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);

  // The window's height follows the card.
  useEffect(() => {
    const el = card.current;
    if (!el) return;
    let last = -1;
    const report = () => {
      const h = Math.ceil(el.getBoundingClientRect().height);
      if (h !== last) fitComposer((last = h));
    };
    report();
    const observer = new ResizeObserver(report);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Catalogues come from the workspace windows.
  useEffect(() => {
    setPickerRefresh(async (harnesses) => harnesses.forEach(requestCatalog));
    const off = onCatalog((p) => {
      const got = installCatalog(p);
      if (got) setAvailable(got);
    });
    requestCatalog(defaultChoice().harness);
    return () => {
      off();
      setPickerRefresh(null);
    };
  }, []);

  useEffect(
    () =>
      onComposerShown(() => {
        applyStoredAppearance();
        const list = quickProjectList();
        setProjects(list);
        setProject((current) => (current && list.some((p) => pathKey(p) === pathKey(current)) ? current : defaultProject(list)));
        const choice = defaultChoice();
        setModel(choice);
        setModelSettings(lastModelSettings());
        setPicker(null);
        setError(null);
        requestCatalog(choice.harness);
        requestAnimationFrame(focusPrompt);
      }),
    [focusPrompt],
  );

  useEffect(() => () => releaseCaptures(filesRef.current.flatMap((f) => (f.path ? [f.path] : []))), []);

  // A new project resets a choice made for another folder.
  useEffect(() => {
    setWorkspace((w) => (project ? (w && w.cwd === project ? w : { cwd: project, mode: "current" }) : null));
  }, [project]);

  const choice = { text, project, harness, model: modelRecord.id || model, modelSettings, runtimeMode, attachments: files.map((f) => ({ id: f.id, name: f.name, mimeType: f.mimeType, kind: f.kind, size: f.size, path: f.path ?? "" })), busy, loadingAttachments: loading, gitPickerOpen: gitOpen };
  const blocked = sendBlocked(choice);
  const mode = detectModeCommand(text, MODE_NAMES);
  const drafting = mode?.name === "draft";
  const attachWarning = files.length > 0 && !acceptsAttachments(harness);

  const token = picker === "commands" ? tokenAtCaret(text, prompt.current?.selectionStart ?? text.length) : null;
  const commandRows = token && token.start === 0 ? filterCommands(MODE_ENTRIES, token.query) : [];

  const updateCommandSearch = (value: string, caret: number) => {
    const t = tokenAtCaret(value, caret);
    const atStart = !!t && t.kind === "slash" && !value.slice(0, t.start).trim();
    if (atStart && !busy && !gitOpen) {
      if (picker !== "commands") setCommandIndex(0);
      setPicker("commands");
    } else if (picker === "commands") setPicker(null);
  };

  const chooseCommand = (invocation: string) => {
    const t = tokenAtCaret(text, prompt.current?.selectionStart ?? text.length);
    if (!t) return;
    const next = replaceToken(text, t, `/${invocation}`);
    setText(next.text);
    setPicker(null);
    requestAnimationFrame(() => prompt.current?.setSelectionRange(next.caret, next.caret));
  };

  const dismiss = () => {
    if (!busy) void dismissComposer();
  };

  const submit = async (action: SubmitAction) => {
    if (blocked) return;
    setBusy(true);
    setError(null);
    try {
      const missing = files.find((f) => !f.path);
      if (missing) throw new Error(`Could not attach ${missing.name}.`);
      const fields = workspace ? await resolveQuickWorkspace(workspace) : {};
      const launch = buildQuickLaunch(choice, action, fields);
      if (!launch) return;
      await submitQuickLaunch(launch);
      if (project) localStorage.setItem(PROJECT_KEY, project);
      saveLastModelSettings(modelSettings);
      pushRecentModel(harness, launch.model ?? "");
      setText("");
      setFiles([]);
      setPicker(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  const addFiles = async (load: () => Promise<ComposerAttachment[]>) => {
    if (loading || !acceptsAttachments(harness)) return;
    setLoading(true);
    setError(null);
    try {
      const added = await load();
      const known = new Set(filesRef.current.flatMap((f) => [f.id, f.path ?? ""]));
      const kept = added.filter((a) => !known.has(a.id) && !(a.path && known.has(a.path))).slice(0, MAX_ATTACHMENTS - filesRef.current.length);
      if (kept.length < added.length && filesRef.current.length + kept.length >= MAX_ATTACHMENTS) setError(`You can attach up to ${MAX_ATTACHMENTS} files.`);
      setFiles((list) => [...list, ...kept]);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setLoading(false);
    }
  };

  const screenshot = () =>
    addFiles(async () => {
      const path = await takeScreenshot();
      return path ? attachmentsFromPaths([path]) : [];
    });

  const removeFile = (id: string) => {
    const gone = files.find((f) => f.id === id);
    setFiles((list) => list.filter((f) => f.id !== id));
    if (gone?.path) releaseCaptures([gone.path]);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (picker === "commands" && commandRows.length) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const n = commandRows.length;
        setCommandIndex((i) => (i + (e.key === "ArrowDown" ? 1 : -1) + n) % n);
        return;
      }
      if ((e.key === "Enter" || e.key === "Tab") && !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey) {
        e.preventDefault();
        chooseCommand(commandRows[Math.min(commandIndex, commandRows.length - 1)].entry.invocation);
        return;
      }
    }
    if (e.key === "Escape") {
      e.preventDefault();
      if (picker) setPicker(null);
      else dismiss();
      return;
    }
    if (e.key === "Enter" && !e.shiftKey && !e.altKey) {
      e.preventDefault();
      void submit(e.ctrlKey || e.metaKey ? "open" : "start");
      return;
    }
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "p") {
      e.preventDefault();
      setPicker("project");
    } else if ((e.ctrlKey || e.metaKey) && e.key === ".") {
      e.preventDefault();
      setPicker("model");
    }
  };

  const shownProjects = projects.filter((p) => !projectQuery.trim() || `${projectName(p)} ${tildePath(p)}`.toLowerCase().includes(projectQuery.trim().toLowerCase()));

  return (
    <div
      ref={card}
      className="quick-composer-surface relative flex max-h-[520px] w-full flex-col overflow-hidden rounded-2xl border border-[var(--color-border)] text-[13px] text-[var(--color-fg)]"
      onKeyDown={(e) => {
        if (e.key === "Escape" && e.target === e.currentTarget) dismiss();
      }}
    >
      <div className="h-3 w-full shrink-0 cursor-move" title="Drag to move" onPointerDown={startWindowDrag} />
      <div className="flex items-center gap-2 px-3 pb-1">
        {workspace && <QuickWorkspaceButtons value={workspace} enabled={!busy} onChange={setWorkspace} onOpenChange={setGitOpen} onClose={focusPrompt} onError={setError} />}
        <div className="flex-1" />
        <button type="button" aria-label="Close composer" title="Close (Esc)" className="rounded p-1 opacity-70 hover:opacity-100" onClick={dismiss}>
          <X size={14} />
        </button>
      </div>
      {files.length > 0 && (
        <ul aria-label="Attachments" className="flex max-h-[112px] flex-wrap gap-1 overflow-y-auto px-3">
          {files.map((f) => (
            <li key={f.id} className="flex items-center gap-1 rounded-md border border-[var(--color-border)] px-2 py-0.5 text-[12px]">
              <span className="max-w-[180px] truncate">{f.name}</span>
              {!busy && (
                <button type="button" aria-label={`Remove ${f.name}`} onClick={() => removeFile(f.id)}>
                  <X size={11} />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {mode && (
        <div className="px-3 pt-1">
          <ModePill name={mode.name} onClear={() => setText(text.slice(mode.end).replace(/^\s+/, ""))} />
        </div>
      )}
      <textarea
        ref={prompt}
        rows={2}
        autoFocus
        aria-label="Prompt"
        disabled={!project}
        placeholder={promptPlaceholder(project, harness)}
        className="mx-3 mt-1 resize-none bg-transparent text-[14px] outline-none placeholder:opacity-60"
        style={{ maxHeight: picker ? 88 : 220, height: "auto" }}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          updateCommandSearch(e.target.value, e.target.selectionStart);
          e.target.style.height = "auto";
          e.target.style.height = `${e.target.scrollHeight}px`;
        }}
        onClick={(e) => updateCommandSearch(text, e.currentTarget.selectionStart)}
        onKeyDown={onKeyDown}
      />
      {attachWarning && <p className="px-3 pt-1 text-[12px] text-amber-500">{ATTACHMENTS_UNSUPPORTED}</p>}
      <div className="flex items-center gap-1 px-2 py-2">
        <div className="relative">
          <button
            type="button"
            aria-label="Add files or choose a mode"
            title={acceptsAttachments(harness) ? "Attach files, take a screenshot or start a cloud session" : "This provider does not support attachments"}
            disabled={!acceptsAttachments(harness) || busy}
            className="rounded p-1 opacity-80 hover:opacity-100 disabled:opacity-40"
            onClick={() => setPicker(picker === "attachments" ? null : "attachments")}
          >
            <Paperclip size={14} />
          </button>
          {picker === "attachments" && (
            <div role="menu" className="absolute bottom-full left-0 z-10 mb-1 w-[220px] rounded-lg border border-[var(--color-border)] bg-[var(--color-background-base)] p-1 shadow-lg">
              <button role="menuitem" type="button" className="block w-full rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]" onClick={() => (setPicker(null), void addFiles(pickAttachments))}>
                Choose files…
              </button>
              <button role="menuitem" type="button" className="block w-full rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]" onClick={() => (setPicker(null), void screenshot())}>
                Take screenshot…
              </button>
            </div>
          )}
        </div>
        <button type="button" title={`Project (${primaryModText}P)`} className="flex max-w-[160px] items-center gap-1 rounded px-1.5 py-1 hover:bg-[var(--color-hover)]" onClick={() => setPicker(picker === "project" ? null : "project")}>
          <Folder size={13} />
          <span className="truncate">{project ? projectName(project) : "No project"}</span>
        </button>
        <button type="button" title={`Model (${primaryModText}.)`} className="flex max-w-[180px] items-center gap-1 rounded px-1.5 py-1 hover:bg-[var(--color-hover)]" onClick={() => setPicker(picker === "model" ? null : "model")}>
          <span className="truncate">{modelRecord.name || "Loading model…"}</span>
          <ChevronDown size={11} />
        </button>
        {harness !== "fx" && <AccessPicker value={runtimeMode} harness={harness} busy={busy} onChange={setRuntimeMode} onDone={focusPrompt} />}
        <div className="min-w-0 flex-1 truncate px-1 text-right text-[11px]">
          {loading ? (
            <span className="opacity-70">Adding attachment…</span>
          ) : error ? (
            <span className="text-red-500" title={error}>
              {error}
            </span>
          ) : (
            <span className="opacity-50">↵ {drafting ? "save" : "start"} · {primaryModText}↵ start and open</span>
          )}
        </div>
        <button type="button" title="Keep it in Session Manager as a draft to start later" disabled={!!blocked} className="rounded-md border border-[var(--color-border)] px-2 py-1 disabled:opacity-40" onClick={() => void submit("draft")}>
          Save to Draft
        </button>
        {!drafting && (
          <button type="button" title={`Start (${primaryModText}↵ starts and opens it)`} disabled={!!blocked} className="rounded-md bg-[var(--color-accent)] px-2.5 py-1 text-white disabled:opacity-40" onClick={() => void submit("start")}>
            Start
          </button>
        )}
      </div>
      {picker === "commands" && (
        <div id="quick-composer-commands" role="listbox" aria-label="Commands" className="mx-2 mb-2 rounded-lg border border-[var(--color-border)] p-1">
          {commandRows.length === 0 && <div className="px-2 py-1 opacity-60">No matching commands</div>}
          {commandRows.map(({ entry }, i) => (
            <button
              key={entry.name}
              id={`quick-command-${entry.invocation}`}
              role="option"
              aria-selected={i === commandIndex}
              type="button"
              className={`flex w-full items-center gap-2 rounded px-2 py-1 text-left ${i === commandIndex ? "bg-[var(--color-hover)]" : ""}`}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => chooseCommand(entry.invocation)}
            >
              <span className="capitalize">{entry.name}</span>
              <span className="truncate text-[12px] opacity-60">{entry.description}</span>
            </button>
          ))}
        </div>
      )}
      {picker === "project" && (
        <div className="mx-2 mb-2 rounded-lg border border-[var(--color-border)] p-1">
          <input autoFocus aria-label="Find a project" placeholder="Find a project" className="w-full bg-transparent px-2 py-1 outline-none" value={projectQuery} onChange={(e) => setProjectQuery(e.target.value)} onKeyDown={(e) => {
            if (e.key === "Escape") (e.preventDefault(), setPicker(null));
            if (e.key === "Enter" && shownProjects[0]) (setProject(shownProjects[0]), setPicker(null));
          }} />
          <ul aria-label="Projects" className="max-h-[180px] overflow-y-auto">
            {shownProjects.length === 0 && <li className="px-2 py-1 opacity-60">No matches</li>}
            {shownProjects.map((p) => (
              <li key={p}>
                <button type="button" className="flex w-full flex-col rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]" onClick={() => (setProject(p), setPicker(null), focusPrompt())}>
                  <span>{projectName(p)}</span>
                  <span className="truncate text-[11px] opacity-60">{tildePath(p)}</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
      {picker === "model" && (
        <div className="mx-2 mb-2">
          <QuickModelSelector
            model={modelRecord}
            values={modelSettings}
            availableHarnesses={available}
            onChange={(m) => (setModel({ harness: m.harness, model: m.id }), setPicker(null), focusPrompt())}
            onSettingsChange={setModelSettings}
            onClose={() => (setPicker(null), focusPrompt())}
            onCatalogRequest={requestCatalog}
          />
        </div>
      )}
      <span className="sr-only">{harnessLabel(harness)}</span>
    </div>
  );
}
