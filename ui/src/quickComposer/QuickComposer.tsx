// The quick composer's card: the workspace buttons, the prompt with its mode
// commands, the attachment chips and the toolbar with project, model and
// permission choices, "Save to Draft" and "Start". Stand-alone in the quick
// composer window; the core hides the window once a launch is queued.
//
// The same card, given `onSubmitLaunch`, is the Session Manager's draft
// editor inside a dialog of a workspace window (the embedded use): it edits
// the given launch and hands drafts and starts to its host instead of the
// core. Stand-alone, "Create" switches the card to saving tasks.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { commandMatches } from "../keys";
import { AccessPicker, AntigravityAgentPicker, WorkInPicker, IMPROVE_COMMAND, ImproveButton, ImproverStatus, PromptReveal, peekField, usePromptImprover, ModePill, QUICK_MODE_COMMANDS, detectModeCommand, filterCommands, replaceToken, tokenAtCaret, BUILTIN_COMMANDS } from "../composer";
import { attachmentsFromPaths, pickAttachments, MAX_ATTACHMENTS, type ComposerAttachment } from "../attachments";
import { HarnessMark } from "../chat";
import { harnessLabel } from "../harness/types";
import { useComposerCloud, useQuickCloudOutcome } from "../cloudTasks";
import { isRemoteNewChatDefault } from "../lib/preferences";
import { selectedProviderAccount } from "../usage";
import { ProjectIcon } from "../pickers";
import { registerModelCatalog, setHarnessAvailability, type ModelRecord } from "../harness/modelRegistry";
import { useFitsWidth } from "../lib/fitsWidth";
import { Check, Paperclip, X, ChevronDown, Folder } from "../lib/icons";
import { pathKey, projectName, tildePath } from "../lib/paths";
import { primaryModText } from "../lib/platform";
import { startWindowDrag } from "../lib/windowDrag";
import { QuickModelSelector, lastModel, lastModelSettings, preferredModel, pushRecentModel, resolveModel, saveLastModelSettings, setPickerRefresh } from "../models";
import { harnessAvailable } from "../harness/modelRegistry";
import { QUICK_COMPOSER_KIND_KEY, quickTaskDefaults, quickTaskFromText, type QuickTaskForm } from "../tasks";
import type { QuickLaunch } from "../sessionManager";
import { LAUNCHABLE_HARNESSES } from "./delivery";
import { CreateKindSwitch, QuickTaskOptions, saveQuickTask, TASK_PLACEHOLDER, type ComposerKind } from "./QuickTaskForm";
import {
  ATTACHMENTS_UNSUPPORTED,
  PROJECT_KEY,
  acceptsAttachments,
  buildQuickLaunch,
  defaultProject,
  embeddedProjectList,
  launchPromptText,
  promptPlaceholder,
  quickProjectList,
  resolveQuickWorkspace,
  sendBlocked,
  type SubmitAction,
  type WorkspaceChoice,
} from "./launch";
import { applyStoredAppearance, dismissComposer, fitComposer, onCatalog, onComposerShown, releaseCaptures, requestCatalog, submitQuickLaunch, takeScreenshot } from "./composerBridge";
import { QuickWorkspaceButtons } from "./QuickWorkspaceButtons";
import { BranchPicker } from "../git";
import { WorkspacePicker, useWorktreeList } from "../worktrees";

/** The card's kind when it opens stand-alone: the stored choice, "session" unless it says "task". */
export function storedComposerKind(): ComposerKind {
  try {
    return localStorage.getItem(QUICK_COMPOSER_KIND_KEY) === "task" ? "task" : "session";
  } catch {
    return "session";
  }
}

export interface QuickComposerProps {
  /** Embedded: the launch to edit. */
  initialLaunch?: QuickLaunch;
  /** Embedded: keeps the launch as a draft (`draft` true, `reveal` false); its presence makes the card embedded. */
  onSubmitLaunch?(launch: QuickLaunch): Promise<void>;
  /** Embedded: starts the launch; `reveal` when the user asked to open it. */
  onStartLaunch?(launch: QuickLaunch, reveal: boolean): Promise<void>;
  onDismiss?(): void;
  submitLabel?: string;
}

/** Why the cloud cannot start from a worktree choice. */
export const CLOUD_OFF_CHECKOUT = "Cloud tasks cannot use the selected local worktree. Switch to the project checkout to start Cloud.";
export const CLOUD_NOTE = "Save to Draft keeps a local Session Manager draft. Only Start launches a Cloud task.";
const CLOUD_NOT_READY = "This cloud task cannot start yet.";

/** The choice works in the project's own checkout: no new worktree, no other working copy. */
const onProjectCheckout = (w: WorkspaceChoice | null) => !w || (w.mode === "current" && (!w.tree || pathKey(w.tree.path) === pathKey(w.cwd)));

/** The remote-control choice the user made, bound to the harness and project it was made for. */
interface RemoteOverride {
  harness: string;
  project: string | null;
  on: boolean;
}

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

export function QuickComposer({ initialLaunch, onSubmitLaunch, onStartLaunch, onDismiss, submitLabel = "Save to Draft" }: QuickComposerProps = {}) {
  const embedded = !!onSubmitLaunch;
  const canStart = !embedded || !!onStartLaunch;
  const [kind, setKind] = useState<ComposerKind>(() => (embedded ? "session" : storedComposerKind()));
  const [taskForm, setTaskForm] = useState<QuickTaskForm>(quickTaskDefaults);
  const [projects, setProjects] = useState<string[]>(() => (embedded ? embeddedProjectList(initialLaunch?.cwd) : quickProjectList()));
  const [project, setProject] = useState<string | null>(() => initialLaunch?.cwd || defaultProject(projects));
  const [{ harness, model }, setModel] = useState(() => (initialLaunch?.harness ? { harness: initialLaunch.harness, model: initialLaunch.model ?? preferredModel(initialLaunch.harness) } : defaultChoice()));
  const [modelSettings, setModelSettings] = useState<Record<string, string>>(() => initialLaunch?.modelSettings ?? lastModelSettings());
  const [runtimeMode, setRuntimeMode] = useState<string>(initialLaunch?.runtimeMode ?? "supervised");
  // An edited draft keeps its working copy: a new worktree's base, or the existing worktree it runs in.
  const [workspace, setWorkspace] = useState<WorkspaceChoice | null>(() =>
    project
      ? {
          cwd: project,
          mode: initialLaunch?.workspaceMode === "worktree" ? "worktree" : "current",
          ...(initialLaunch?.worktreeBase ? { base: initialLaunch.worktreeBase } : {}),
          ...(initialLaunch?.worktreeCwd ? { tree: { path: initialLaunch.worktreeCwd } } : {}),
        }
      : null,
  );
  const [remoteOverride, setRemoteOverride] = useState<RemoteOverride | null>(() =>
    typeof initialLaunch?.remoteControl === "boolean" ? { harness: initialLaunch.harness, project: initialLaunch.cwd, on: initialLaunch.remoteControl } : null,
  );
  const [text, setText] = useState(() => (initialLaunch ? launchPromptText(initialLaunch) : ""));
  const [files, setFiles] = useState<ComposerAttachment[]>(() => (initialLaunch?.attachments ?? []).map((a) => ({ ...a })));
  const [loading, setLoading] = useState(false);
  const [picker, setPicker] = useState<Picker>(null);
  const [gitOpen, setGitOpen] = useState(false);
  const [workInOpen, setWorkInOpen] = useState(false);
  const [available, setAvailable] = useState<string[]>(() => (embedded ? LAUNCHABLE_HARNESSES.filter(harnessAvailable) : []));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [commandIndex, setCommandIndex] = useState(0);
  const [projectQuery, setProjectQuery] = useState("");
  const prompt = useRef<HTMLTextAreaElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const filesRef = useRef(files);
  filesRef.current = files;

  // The prompt improver is offered in the embedded card only.
  const improver = usePromptImprover({ available: embedded && kind === "session" && !!project, scope: `draft:${project ?? ""}`, text, folder: project ?? "", harness, turns: [], setText });

  const modelRecord = useMemo(() => resolveModel(harness, model), [harness, model, available]);
  const focusPrompt = useCallback(() => {
    const el = prompt.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  // Set by a show until the prompt has taken the focus once.
  const focusPending = useRef(false);
  const [, setShows] = useState(0);
  const focusIfPending = useCallback(() => {
    if (!focusPending.current || !prompt.current || prompt.current.disabled) return;
    focusPending.current = false;
    focusPrompt();
  }, [focusPrompt]);

  // The prompt's height follows its text, also a text given at the start.
  useLayoutEffect(() => {
    const el = prompt.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight}px`;
  }, [text, picker]);

  // The window's height follows the card (stand-alone).
  useEffect(() => {
    const el = card.current;
    if (!el) return;
    let last = -1;
    const report = () => {
      const { height } = el.getBoundingClientRect();
      if (embedded) return;
      const h = Math.ceil(height);
      if (h !== last) fitComposer((last = h));
    };
    report();
    const observer = new ResizeObserver(report);
    observer.observe(el);
    return () => observer.disconnect();
  }, [embedded]);

  // Catalogues come from the workspace windows.
  useEffect(() => {
    if (embedded) return;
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
  }, [embedded]);

  useEffect(
    () =>
      embedded ? undefined : onComposerShown(() => {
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
        focusPending.current = true;
        setShows((n) => n + 1);
        requestAnimationFrame(focusIfPending);
      }),
    [embedded, focusIfPending],
  );
  // Each show puts the caret at the prompt's end once the prompt can take it:
  // right away, or at the render that enables it (the show found no project).
  useEffect(focusIfPending);

  // Captures belong to the quick composer window; an edited draft's files are the draft's.
  useEffect(() => () => void (embedded || releaseCaptures(filesRef.current.flatMap((f) => (f.path ? [f.path] : [])))), [embedded]);

  // A new project resets a choice made for another folder.
  useEffect(() => {
    setWorkspace((w) => (project ? (w && w.cwd === project ? w : { cwd: project, mode: "current" }) : null));
  }, [project]);

  const taskKind = kind === "task";
  // Where the work runs: this computer, the provider's cloud (a cloud task) or here with remote control.
  const cloudOutcome = useQuickCloudOutcome();
  const cloud = useComposerCloud({
    harness,
    cwd: project ?? "",
    blockCount: 0,
    accountId: selectedProviderAccount(harness, project),
    ...(typeof initialLaunch?.remoteControl === "boolean" ? { initialExecution: "local" as const } : {}),
    disabledReason: onProjectCheckout(workspace) ? null : CLOUD_OFF_CHECKOUT,
    onOutcome: cloudOutcome.take,
  });
  const cloudOn = !taskKind && !!cloud?.active;
  const cloudStarted = !!cloudOutcome.held;
  const override = remoteOverride && remoteOverride.harness === harness && pathKey(remoteOverride.project ?? "") === pathKey(project ?? "") ? remoteOverride : null;
  const remoteWanted = harness === "claude" && !cloudOn && (override ? override.on : isRemoteNewChatDefault());
  const remoteControl = harness === "claude" ? { on: remoteWanted, set: (on: boolean) => setRemoteOverride({ harness, project, on }) } : undefined;

  const choice = { text, project, harness, model: modelRecord.id || model, modelSettings, runtimeMode, attachments: files.map((f) => ({ id: f.id, name: f.name, mimeType: f.mimeType, kind: f.kind, size: f.size, path: f.path ?? "" })), busy, loadingAttachments: loading, gitPickerOpen: gitOpen, ...(harness === "claude" ? { remoteControl: remoteWanted } : {}) };
  const blocked = taskKind ? (busy || !quickTaskFromText(text, taskForm) ? "no title" : null) : (sendBlocked(choice) ?? (cloud?.pending ? "busy" : null));
  // A started cloud task leaves only "Save to Draft".
  const startBlocked = blocked ?? (cloudStarted ? "started" : null);
  const mode = taskKind ? null : detectModeCommand(text, MODE_NAMES);
  const drafting = mode?.name === "draft" || !canStart;
  const attachWarning = files.length > 0 && !acceptsAttachments(harness);

  const token = picker === "commands" ? tokenAtCaret(text, prompt.current?.selectionStart ?? text.length) : null;
  const commandRows = token && token.start === 0 ? filterCommands(MODE_ENTRIES, token.query) : [];

  const updateCommandSearch = (value: string, caret: number) => {
    const t = tokenAtCaret(value, caret);
    const atStart = !!t && t.kind === "slash" && !value.slice(0, t.start).trim();
    if (atStart && !busy && !gitOpen && !taskKind) {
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
    if (busy) return;
    if (embedded) onDismiss?.();
    else void dismissComposer();
  };

  const switchKind = (next: ComposerKind) => {
    if (busy || embedded) return;
    setKind(next);
    try {
      localStorage.setItem(QUICK_COMPOSER_KIND_KEY, next);
    } catch {
      // an unwritable store keeps the choice for this window's life
    }
    setPicker(null);
    setError(null);
    requestAnimationFrame(focusPrompt);
  };

  const saveTask = async () => {
    if (blocked) return;
    setBusy(true);
    setError(null);
    try {
      if (!(await saveQuickTask(text, taskForm))) return;
      setText("");
      setTaskForm((f) => ({ ...f, focusDay: null, tagsText: "" }));
      setPicker(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  const submit = async (action: SubmitAction) => {
    if (taskKind) return saveTask();
    if (blocked) return;
    const drafts = !canStart || action === "draft" || mode?.name === "draft";
    if (cloudStarted && !drafts) return;
    if (cloudOn && cloud && !drafts) return void startCloudTask(cloud);
    setBusy(true);
    setError(null);
    try {
      const missing = files.find((f) => !f.path);
      if (missing) throw new Error(`Could not attach ${missing.name}.`);
      const fields = workspace ? await resolveQuickWorkspace(workspace) : {};
      const launch = buildQuickLaunch(choice, canStart ? action : "draft", fields);
      if (!launch) return;
      if (!embedded) await submitQuickLaunch(launch);
      else if (launch.draft) await onSubmitLaunch!({ ...(launch as QuickLaunch), draft: true, reveal: false });
      else await onStartLaunch!(launch as QuickLaunch, launch.reveal);
      if (project) localStorage.setItem(PROJECT_KEY, project);
      saveLastModelSettings(modelSettings);
      pushRecentModel(harness, launch.model ?? "");
      if (embedded) improver.recordSend(text);
      if (launch.draft) cloud?.resetToLocal();
      setText("");
      setFiles([]);
      setRemoteOverride(null);
      setPicker(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  // The controller checks and launches; a refusal or failure stays on screen with the prompt.
  const startCloudTask = async (c: NonNullable<typeof cloud>) => {
    if (!c.canLaunch) return setError(c.disabledReason ?? CLOUD_NOT_READY);
    setError(null);
    const started = await c.launch(text.trim(), files.length, !!mode);
    if (!started) return;
    setText("");
    setPicker(null);
    if (embedded) onDismiss?.();
    else void dismissComposer();
  };

  // The entries that were added: none when the load failed or nothing was new.
  const addFiles = async (load: () => Promise<ComposerAttachment[]>): Promise<ComposerAttachment[]> => {
    if (loading || !acceptsAttachments(harness)) return [];
    setLoading(true);
    setError(null);
    try {
      const added = await load();
      const known = new Set(filesRef.current.flatMap((f) => [f.id, f.path ?? ""]));
      const kept = added.filter((a) => !known.has(a.id) && !(a.path && known.has(a.path))).slice(0, MAX_ATTACHMENTS - filesRef.current.length);
      if (kept.length < added.length && filesRef.current.length + kept.length >= MAX_ATTACHMENTS) setError(`You can attach up to ${MAX_ATTACHMENTS} files.`);
      setFiles((list) => [...list, ...kept]);
      return kept;
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      return [];
    } finally {
      setLoading(false);
    }
  };

  // A capture that did not become an entry (a duplicate, the list full, a
  // failed add) is released at once, so its file goes.
  const screenshot = async () => {
    let taken: string | null = null;
    const kept = await addFiles(async () => {
      taken = await takeScreenshot();
      return taken ? attachmentsFromPaths([taken]) : [];
    });
    const path: string | null = taken;
    if (path && !kept.some((f) => f.path === path)) releaseCaptures([path]);
    // Back from the region tool: typing goes on in the prompt.
    focusPrompt();
  };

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
    if (e.key === "Escape" && improver.cancel()) {
      e.preventDefault();
      return;
    }
    if (improver.visible && commandMatches(IMPROVE_COMMAND, e, (e.ctrlKey || e.metaKey) && e.altKey && !e.shiftKey && (e.key?.toLowerCase() === "i" || e.code === "KeyI"))) {
      e.preventDefault();
      improver.trigger();
      return;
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
    } else if ((e.ctrlKey || e.metaKey) && e.key === "." && !taskKind) {
      e.preventDefault();
      setPicker("model");
    }
  };

  const query = projectQuery.trim().toLowerCase();
  const shownProjects = projects.filter((p) => !query || `${projectName(p)} ${tildePath(p)}`.toLowerCase().includes(query));
  // A task may be filed under no project: "Personal" leads the list while the search could mean it.
  const offerPersonal = taskKind && (!query || "personal".includes(query));
  const chosenProject = taskKind ? taskForm.projectCwd : project;
  const pickProject = (p: string | null) => {
    if (taskKind) setTaskForm((f) => ({ ...f, projectCwd: p }));
    else if (p) setProject(p);
    setPicker(null);
    focusPrompt();
  };
  const saveLabel = taskKind ? "save" : drafting ? "save" : "start";
  // The key hints show only where they fit beside the toolbar's controls.
  const openHint = cloudStarted ? "task already started" : cloudOn ? "start cloud task" : "start and open";
  const keyHint = `↵ ${saveLabel}${!taskKind && canStart ? ` · ${primaryModText}↵ ${openHint}` : ""}`;
  const [hintRoom, hintFits] = useFitsWidth<HTMLDivElement>(keyHint, (room) => (room.querySelector("[data-key-hint]") ? room.scrollWidth : 0));

  return (
    <div
      ref={card}
      className={`${embedded ? "quick-composer-embedded" : "quick-composer-surface"} relative flex max-h-[520px] w-full flex-col overflow-hidden rounded-2xl border border-[var(--color-border)] text-[13px] text-[var(--color-fg)]`}
      data-quick-composer={embedded ? "embedded" : "window"}
      data-kind={kind}
      onKeyDown={(e) => {
        if (e.key === "Escape" && e.target === e.currentTarget) dismiss();
      }}
    >
      {!embedded && <div className="h-3 w-full shrink-0 cursor-move" title="Drag to move" onPointerDown={startWindowDrag} />}
      <div className={`flex items-center gap-2 px-3 pb-1 ${embedded ? "pt-2" : ""}`}>
        {taskKind ? (
          <span className="text-[12px] font-medium opacity-80">New task</span>
        ) : (
          workspace && (embedded ? <DraftWorkspace value={workspace} enabled={!busy} onChange={setWorkspace} onClose={focusPrompt} /> : <QuickWorkspaceButtons value={workspace} enabled={!busy} onChange={setWorkspace} onOpenChange={setGitOpen} onClose={focusPrompt} onError={setError} />)
        )}
        <div className="flex-1" />
        {!embedded && <CreateKindSwitch kind={kind} disabled={busy} onChange={switchKind} />}
        {!embedded && (
          <button type="button" aria-label="Close composer" title="Close (Esc)" className="rounded p-1 opacity-70 hover:opacity-100" onClick={dismiss}>
            <X size={14} />
          </button>
        )}
      </div>
      {!taskKind && files.length > 0 && (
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
      {embedded && <ImproverStatus improver={improver} />}
      <textarea
        ref={prompt}
        rows={2}
        autoFocus
        aria-label="Prompt"
        disabled={!taskKind && !project}
        placeholder={taskKind ? TASK_PLACEHOLDER : promptPlaceholder(project, harness)}
        className="mx-3 mt-1 resize-none bg-transparent text-[14px] outline-none placeholder:opacity-60"
        style={{ maxHeight: picker ? 88 : 220 }}
        {...peekField(improver, text)}
        onChange={(e) => {
          setText(e.target.value);
          updateCommandSearch(e.target.value, e.target.selectionStart);
        }}
        onClick={(e) => updateCommandSearch(text, e.currentTarget.selectionStart)}
        onKeyDown={onKeyDown}
      />
      {embedded && <PromptReveal marker={improver.reveal} field={prompt} />}
      {taskKind && <QuickTaskOptions form={taskForm} disabled={busy} onChange={setTaskForm} />}
      {cloudOn && cloud && (
        <div className="flex min-h-0 shrink flex-col gap-1 overflow-y-auto px-3 pt-1" data-quick-cloud>
          {cloud.panel}
          <p className="text-[11px] opacity-70">{CLOUD_NOTE}</p>
          {cloud.disabledReason && (
            <p role="status" className="text-[12px] text-amber-500">
              {cloud.disabledReason}
            </p>
          )}
        </div>
      )}
      {!taskKind && cloudOutcome.view && <div className="px-3 pt-1">{cloudOutcome.view}</div>}
      {!taskKind && attachWarning && <p className="px-3 pt-1 text-[12px] text-amber-500">{ATTACHMENTS_UNSUPPORTED}</p>}
      {error && !loading && (
        <p role="alert" className="px-3 pt-1 text-[12px] text-red-500">
          {error}
        </p>
      )}
      {/* The window is as tall as the card: the "Work in" popover above the toolbar gets room. */}
      {!embedded && workInOpen && <div className="min-h-[190px] flex-1" aria-hidden />}
      <div className="flex shrink-0 items-center gap-1 px-2 py-2">
        {!taskKind && <WorkInPicker started={false} enabled={!busy && !cloud?.pending} cloud={cloud ? { on: cloud.active, set: cloud.setActive } : undefined} remote={remoteControl} onDone={focusPrompt} onOpenChange={setWorkInOpen} />}
        {!taskKind && (
        <div className="relative">
          <button
            type="button"
            aria-label="Add files or choose a mode"
            title={acceptsAttachments(harness) ? "Attach files, take a screenshot or start a cloud session" : cloud ? "Start a cloud session" : "This provider does not support attachments"}
            disabled={(!acceptsAttachments(harness) && !cloud) || busy}
            className="rounded p-1 opacity-80 hover:opacity-100 disabled:opacity-40"
            onClick={() => setPicker(picker === "attachments" ? null : "attachments")}
          >
            <Paperclip size={14} />
          </button>
          {picker === "attachments" && (
            <div role="menu" className="absolute bottom-full left-0 z-10 mb-1 w-[220px] rounded-lg border border-[var(--color-border)] bg-[var(--color-background-base)] p-1 shadow-lg">
              {acceptsAttachments(harness) && (
                <button role="menuitem" type="button" className="block w-full rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]" onClick={() => (setPicker(null), void addFiles(pickAttachments))}>
                  Choose files…
                </button>
              )}
              {!embedded && acceptsAttachments(harness) && (
                <button role="menuitem" type="button" className="block w-full rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]" onClick={() => (setPicker(null), void screenshot())}>
                  Take screenshot…
                </button>
              )}
              {cloud && (
                <button
                  role="menuitemcheckbox"
                  aria-checked={cloud.active}
                  type="button"
                  disabled={cloud.pending}
                  className="flex w-full items-center justify-between rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]"
                  onClick={() => {
                    if (!cloud.active) setRemoteOverride((o) => (remoteWanted ? { harness, project, on: false } : o));
                    cloud.setActive(!cloud.active);
                    setPicker(null);
                    focusPrompt();
                  }}
                >
                  <span>Cloud session</span>
                  {cloud.active && <Check size={12} />}
                </button>
              )}
            </div>
          )}
        </div>
        )}
        <button type="button" title={`Project (${primaryModText}P)`} className="flex min-w-0 max-w-[160px] items-center gap-1 rounded px-1.5 py-1 hover:bg-[var(--color-hover)]" onClick={() => setPicker(picker === "project" ? null : "project")}>
          {chosenProject ? <ProjectIcon cwd={chosenProject} /> : <Folder size={13} />}
          <span className="truncate">{chosenProject ? projectName(chosenProject) : taskKind ? "Personal" : "No project"}</span>
        </button>
        {!taskKind && (
        <button type="button" title={`Model (${primaryModText}.)`} className="flex min-w-0 max-w-[180px] items-center gap-1 rounded px-1.5 py-1 hover:bg-[var(--color-hover)]" onClick={() => setPicker(picker === "model" ? null : "model")}>
          <HarnessMark harness={harness} />
          <span className="truncate">{modelRecord.name || "Loading model…"}</span>
          <ChevronDown size={11} />
        </button>
        )}
        {!taskKind && harness === "antigravity-cli" && project && (
          <AntigravityAgentPicker cwd={project} value={modelSettings.antigravityAgent} onChange={(agent) => setModelSettings((v) => ({ ...v, antigravityAgent: agent }))} onDone={focusPrompt} />
        )}
        {!taskKind && harness !== "fx" && <AccessPicker value={runtimeMode} harness={harness} busy={busy} onChange={setRuntimeMode} onDone={focusPrompt} />}
        <div ref={hintRoom} className="min-w-0 flex-1 truncate px-1 text-right text-[11px]">
          {loading ? (
            <span className="opacity-70">Adding attachment…</span>
          ) : error ? null : (
            hintFits && (
              <span data-key-hint className="opacity-50">
                {keyHint}
              </span>
            )
          )}
        </div>
        {taskKind ? (
          <button type="button" disabled={!!blocked} className="shrink-0 whitespace-nowrap rounded-md bg-[var(--color-accent)] px-2.5 py-1 text-white disabled:opacity-40" onClick={() => void saveTask()}>
            Save task
          </button>
        ) : (
          <>
          {embedded && <ImproveButton improver={improver} />}
          <button type="button" title={cloudOn ? "Save this as a local Session Manager draft; it will not start a cloud task" : "Keep it in Session Manager as a draft to start later"} disabled={!!blocked} className="shrink-0 whitespace-nowrap rounded-md border border-[var(--color-border)] px-2 py-1 disabled:opacity-40" onClick={() => void submit("draft")}>
            {submitLabel}
          </button>
          </>
        )}
        {!taskKind && !drafting && (
          <button type="button" title={`Start (${primaryModText}↵ starts and opens it)`} disabled={!!startBlocked} className="shrink-0 whitespace-nowrap rounded-md bg-[var(--color-accent)] px-2.5 py-1 text-white disabled:opacity-40" onClick={() => void submit("start")}>
            {cloudStarted ? "Task started" : cloudOn ? "Start cloud task" : "Start"}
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
            if (e.key === "Enter" && (offerPersonal || shownProjects[0])) pickProject(offerPersonal ? null : shownProjects[0]);
          }} />
          <ul aria-label="Projects" className="max-h-[180px] overflow-y-auto">
            {offerPersonal && (
              <li>
                <button type="button" className="flex w-full flex-col rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]" onClick={() => pickProject(null)}>
                  <span>Personal</span>
                  <span className="truncate text-[11px] opacity-60">Not tied to a project</span>
                </button>
              </li>
            )}
            {shownProjects.length === 0 && !offerPersonal && <li className="px-2 py-1 opacity-60">No matches</li>}
            {shownProjects.map((p) => (
              <li key={p}>
                <button type="button" className="flex w-full flex-col rounded px-2 py-1 text-left hover:bg-[var(--color-hover)]" onClick={() => pickProject(p)}>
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

/**
 * The draft editor's working copy: the workspace menu and, in the project's
 * own checkout or an existing worktree, the branch it is on. Shown for a
 * folder that is a git repository.
 */
function DraftWorkspace({ value, enabled, onChange, onClose }: { value: WorkspaceChoice; enabled: boolean; onChange(choice: WorkspaceChoice): void; onClose(): void }) {
  const { list } = useWorktreeList(value.cwd);
  if (!list?.worktrees.length) return null;
  const tree = value.tree && pathKey(value.tree.path) !== pathKey(value.cwd) ? value.tree : undefined;
  return (
    <div className="flex min-w-0 items-center gap-1" data-draft-workspace>
      <WorkspacePicker
        cwd={value.cwd}
        mode={value.mode}
        base={value.base}
        worktreePath={tree?.path ?? null}
        enabled={enabled}
        menuSide="bottom"
        onModeChange={(mode, base) => onChange({ cwd: value.cwd, mode, ...(mode === "worktree" && base ? { base } : {}) })}
        onBaseChange={(base) => onChange({ cwd: value.cwd, mode: "worktree", base })}
        onSelectWorktree={(w) => onChange({ cwd: value.cwd, mode: "current", tree: { path: w.path, isMain: w.isMain, missing: w.missing } })}
        onClose={onClose}
      />
      {value.mode === "current" && <BranchPicker cwd={tree?.path ?? value.cwd} worktree={!!tree} enabled={enabled} onClose={onClose} popoverSide="bottom" />}
    </div>
  );
}
