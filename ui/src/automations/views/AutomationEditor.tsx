// The form of one automation: name, state, project, triggers, instructions,
// the session settings and, for a stored one, its run history. It writes
// nothing itself: every change goes up as a whole new record.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { invoke } from "../../bridge/core";
import { isProjectFolder } from "../../lib/paths";
import { prefs } from "../../lib/preferences";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { MoreHorizontal, Play, Trash2 } from "../../lib/icons";
import { AccessPicker, AntigravityAgentPicker, PromptMenu } from "../../composer";
import { accessModesFor, ModelPicker, SettingPills, useChosenModel } from "../../models";
import { markPromptUsed, promptSource, replaceTriggerToken, useTriggerPicker, type SavedPrompt, type TriggerToken } from "../../prompts";
import { readFolders, FOLDERS_EVENT } from "../../sidebar";
import { ProjectSwitcher, useProjectLists } from "../../projects";
import { canSubmitAutomation, OPERATOR_CONTINUE_NOTE, withTriggers, withWorkingCopy } from "../editorRules";
import { formatRunDuration, formatRunTime } from "../schedules";
import { runStatusText, runTriggerLabel } from "../triggerOptions";
import type { AutomationRun, AutomationUpsert } from "../types";
import { TriggerSection, type TrackerConnections } from "./TriggerEditor";
import { PillSelect } from "./PillSelect";
import { AutomationInstructionsField } from "./AutomationInstructionsField";

export interface AutomationEditorProps {
  draft: AutomationUpsert;
  recents: readonly { path: string }[];
  runs: readonly AutomationRun[];
  saving: boolean;
  running: boolean;
  dirty: boolean;
  onChange(next: AutomationUpsert): void;
  onClose(): void;
  onSubmit(): void;
  onRun?: () => void;
  onDelete?: () => void;
  onOpenSession(id: string): void;
}

const GRACE_OPTIONS = [
  ["0", "Do not catch up"],
  ["30", "30 minutes"],
  ["120", "2 hours"],
  ["720", "12 hours"],
  ["1440", "24 hours"],
].map(([value, label]) => ({ value, label }));
const WORKING_COPY = [
  { value: "current", label: "Current" },
  { value: "worktree", label: "Fresh worktree" },
];
const CONVERSATION = [
  { value: "fresh", label: "Start fresh" },
  { value: "continue", label: "Continue last" },
];
const noop = () => {};
const TRACKER_STATUS: [keyof TrackerConnections, string][] = [
  ["github", "git_github_status"],
  ["linear", "linear_status"],
  ["jira", "jira_status"],
  ["gitlab", "gitlab_status"],
  ["azuredevops", "azure_devops_status"],
];
const TRACKER_EVENTS = ["orvex:linear-change", "orvex:jira-change", "orvex:gitlab-change", "orvex:azuredevops-change"];

function useTrackerConnections(): TrackerConnections {
  const [state, setState] = useState<TrackerConnections>({ github: false, linear: false, jira: false, gitlab: false, azuredevops: false });
  useEffect(() => {
    let live = true;
    const ask = () =>
      void Promise.all(TRACKER_STATUS.map(([, command]) => (invoke as (n: string, a?: unknown) => Promise<{ connected?: boolean }>)(command, {}).then((r) => !!r?.connected, () => false))).then((flags) => {
        if (live) setState(Object.fromEntries(TRACKER_STATUS.map(([k], i) => [k, flags[i]])) as unknown as TrackerConnections);
      });
    ask();
    for (const e of TRACKER_EVENTS) window.addEventListener(e, ask);
    return () => {
      live = false;
      for (const e of TRACKER_EVENTS) window.removeEventListener(e, ask);
    };
  }, []);
  return state;
}

function useSessionFolders(cwd: string) {
  const [folders, setFolders] = useState(() => readFolders(cwd));
  useEffect(() => {
    setFolders(readFolders(cwd));
    const on = () => setFolders(readFolders(cwd));
    window.addEventListener(FOLDERS_EVENT, on);
    return () => window.removeEventListener(FOLDERS_EVENT, on);
  }, [cwd]);
  return folders;
}

export function RunStatusBadge({ status }: { status: string }) {
  return (
    <span className="automation-status" data-status={status}>
      {status === "running" && <span className="automation-spin" aria-hidden />}
      {runStatusText(status)}
    </span>
  );
}

function RunHistory({ runs, draft, onOpenSession }: { runs: readonly AutomationRun[]; draft: AutomationUpsert; onOpenSession(id: string): void }) {
  return (
    <section className="automation-history">
      <h3>Run history</h3>
      {runs.length === 0 ? (
        <div className="automation-empty-history">This automation has not run yet.</div>
      ) : (
        <div role="table" className="automation-runs">
          <div role="row" className="automation-run-head">
            <span>Trigger</span>
            <span>Triggered</span>
            <span>Status</span>
            <span>Duration</span>
          </div>
          {runs.slice(0, 100).map((run) => {
            const label = runTriggerLabel(run, draft);
            return (
              <button
                type="button"
                key={run.id}
                role="row"
                className="automation-run-row"
                disabled={!run.sessionId}
                title={run.sessionId ? "Open session" : run.error || "This run has no session yet"}
                onClick={() => run.sessionId && onOpenSession(run.sessionId)}
              >
                <span>{label.text}</span>
                <span>{formatRunTime(run.scheduledFor > 0 ? run.scheduledFor : run.createdAt)}</span>
                <span>
                  <RunStatusBadge status={run.status} />
                </span>
                <span className="automation-duration">{formatRunDuration(run)}</span>
              </button>
            );
          })}
        </div>
      )}
    </section>
  );
}

function Row({ label, hint, children }: { label: string; hint: string; children: React.ReactNode }) {
  return (
    <div className="automation-setting">
      <div>
        <div className="automation-setting-label">{label}</div>
        <div className="automation-setting-hint">{hint}</div>
      </div>
      {children}
    </div>
  );
}

export function AutomationEditor(props: AutomationEditorProps) {
  const { draft, onChange } = props;
  const stored = !!draft.id;
  const [tab, setTab] = useState<"settings" | "history">("settings");
  const [menu, setMenu] = useState(false);
  const modeChosen = useRef(false);
  const connections = useTrackerConnections();
  const folders = useSessionFolders(draft.cwd);
  const nameRef = useRef<HTMLInputElement>(null);
  const promptRef = useRef<HTMLTextAreaElement>(null);
  useEffect(() => nameRef.current?.focus(), []);
  const valid = canSubmitAutomation(draft);
  const submitOff = !valid || props.saving || (stored && !props.dirty);
  const set = (patch: Partial<AutomationUpsert>) => onChange({ ...draft, ...patch });
  const beside = usePreferenceValue(prefs.modelControls) === "beside";
  const chosenModel = useChosenModel(draft.harness, draft.model, draft.modelSettings);
  const projectList = useProjectLists(isProjectFolder(draft.cwd) ? draft.cwd : null);
  const prompts = useTriggerPicker(promptSource);
  const pickPrompt = (p: SavedPrompt, token: TriggerToken | null = prompts.token) => {
    if (!token) return;
    const placed = replaceTriggerToken(promptRef.current?.value ?? draft.prompt, token, p.body);
    set({ prompt: placed.text });
    prompts.close();
    markPromptUsed(p.id);
    requestAnimationFrame(() => promptRef.current?.setSelectionRange(placed.caret, placed.caret));
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!submitOff) props.onSubmit();
  };
  const folderKnown = !draft.sessionFolderId || folders.some((f) => f.id === draft.sessionFolderId);
  const folderOptions = [{ value: "", label: "None" }, ...folders.map((f) => ({ value: f.id, label: f.name })), ...(folderKnown ? [] : [{ value: draft.sessionFolderId, label: "Removed folder" }])];

  return (
    <form className="automation-editor" onSubmit={submit} aria-label="Automation editor">
      <header className="automation-editor-head">
        <input ref={nameRef} className="automation-name" aria-label="Automation name" placeholder="Untitled" value={draft.name} onChange={(e) => set({ name: e.target.value })} />
        {(!stored || props.dirty) && (
          <button type="button" className="automation-secondary" onClick={props.onClose}>
            {stored ? "Reset" : "Cancel"}
          </button>
        )}
        {props.onRun && (
          <button type="button" className="automation-secondary" disabled={props.running} onClick={props.onRun}>
            {props.running ? <span className="automation-spin" aria-hidden /> : <Play size={14} />} Run now
          </button>
        )}
        <button type="submit" className="automation-primary" disabled={submitOff}>
          {props.saving && <span className="automation-spin" aria-hidden />}
          {stored ? "Save" : "Create"}
        </button>
      </header>
      <div className="automation-status-row">
        <label className="automation-switch">
          <input type="checkbox" role="switch" aria-label={draft.enabled ? "Pause automation" : "Enable automation"} checked={draft.enabled} onChange={(e) => set({ enabled: e.target.checked })} />
          {draft.enabled ? "Active" : "Inactive"}
        </label>
        <span className="automation-divider" />
        <ProjectSwitcher mode="move" itemKind="automation" projects={projectList.all} current={isProjectFolder(draft.cwd) ? draft.cwd : null} decor={projectList.decor} onChoose={(cwd) => set({ cwd, sessionFolderId: "" })} />
        {props.onDelete && (
          <span className="automation-actions">
            <span className="automation-divider" />
            <button type="button" aria-label="Automation actions" title="Automation actions" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu(!menu)}>
              <MoreHorizontal size={14} />
            </button>
            {menu && (
              <div role="menu" aria-label="Automation actions" className="automation-menu" onKeyDown={(e) => e.key === "Escape" && (e.preventDefault(), setMenu(false))}>
                <button
                  type="button"
                  role="menuitem"
                  className="automation-danger"
                  onClick={() => {
                    setMenu(false);
                    props.onDelete?.();
                  }}
                >
                  <Trash2 size={14} /> Delete automation
                </button>
              </div>
            )}
          </span>
        )}
      </div>
      {stored && (
        <div role="tablist" aria-label="Automation view" className="automation-tabs">
          <button type="button" role="tab" aria-selected={tab === "settings"} onClick={() => setTab("settings")}>
            Settings
          </button>
          <button type="button" role="tab" aria-selected={tab === "history"} onClick={() => setTab("history")}>
            Run history
          </button>
        </div>
      )}
      <div className="automation-editor-body">
        {stored && tab === "history" ? (
          <RunHistory runs={props.runs} draft={draft} onOpenSession={props.onOpenSession} />
        ) : (
          <>
            <TriggerSection
              draft={draft}
              connections={connections}
              modeChosen={modeChosen.current}
              modes={accessModesFor(draft.harness)}
              onChange={(next) => onChange(next)}
              onTriggers={(list) => onChange(withTriggers(draft, list))}
            />
            <section>
              <h3>Instructions</h3>
              <div className="automation-box">
                <AutomationInstructionsField
                  textRef={promptRef}
                  recordKey={draft.id ?? "new"}
                  value={draft.prompt}
                  harness={draft.harness}
                  cwd={draft.cwd}
                  onChange={(prompt) => set({ prompt })}
                  onCaret={(el) => prompts.sync(el)}
                  onPromptKey={(e) => prompts.onKeyDown(e, (p, token) => pickPrompt(p, token))}
                />
                {prompts.open && <PromptMenu picker={prompts} onPick={(p) => pickPrompt(p)} />}
                <div className="automation-tools">
                  <ModelPicker
                    harness={draft.harness}
                    modelId={draft.model}
                    settings={draft.modelSettings}
                    project={draft.cwd}
                    side="bottom"
                    hideSettings={beside}
                    onChange={(harness, model) => set({ harness, model, modelSettings: harness === draft.harness ? draft.modelSettings : {} })}
                    onSettingsChange={(values) => set({ modelSettings: values })}
                  />
                  {beside && <SettingPills model={chosenModel} values={draft.modelSettings} onSettingsChange={(values) => set({ modelSettings: values })} />}
                  {draft.harness === "antigravity-cli" && isProjectFolder(draft.cwd) && (
                    <AntigravityAgentPicker cwd={draft.cwd} form value={draft.modelSettings.antigravityAgent} onChange={(agent) => set({ modelSettings: { ...draft.modelSettings, antigravityAgent: agent } })} onDone={noop} />
                  )}
                  <AccessPicker
                    value={draft.runtimeMode}
                    harness={draft.harness}
                    busy={false}
                    onChange={(mode) => {
                      modeChosen.current = true;
                      set({ runtimeMode: mode });
                    }}
                    onDone={noop}
                  />
                </div>
              </div>
              <p className="automation-note">Skills, @file references, and built-in commands work here.</p>
            </section>
            <section>
              <h3>Session</h3>
              <div className="automation-box">
                <Row label="Operator mode" hint="Let this run manage Orvex tasks, sessions, notes and worktrees">
                  <input type="checkbox" role="switch" aria-label="Operator mode" checked={!!draft.operatorMode} onChange={(e) => set({ operatorMode: e.target.checked })} />
                </Row>
                <Row label="Working copy" hint="This repo, or a fresh worktree">
                  <PillSelect label="Working copy" value={draft.workspaceMode === "worktree" ? "worktree" : "current"} options={WORKING_COPY} onChange={(v) => onChange(withWorkingCopy(draft, v))} />
                </Row>
                <Row label="Conversation" hint="New chat, or continue the last run">
                  <PillSelect label="Conversation" disabled={draft.workspaceMode === "worktree"} value={draft.reuseSession ? "continue" : "fresh"} options={CONVERSATION} onChange={(v) => set({ reuseSession: v === "continue" })} />
                </Row>
                <Row label="Session folder" hint="Where runs appear in the sidebar">
                  <PillSelect label="Session folder" searchPast={6} value={draft.sessionFolderId} options={folderOptions} onChange={(v) => set({ sessionFolderId: v })} />
                </Row>
              </div>
              {draft.reuseSession && <p className="automation-note">{OPERATOR_CONTINUE_NOTE}</p>}
            </section>
            <details className="automation-advanced">
              <summary>
                <span>Advanced</span>
                <span className="automation-setting-hint">Catch-up window for missed runs</span>
              </summary>
              <Row label="Missed-run grace" hint="Catch up if a scheduled run was missed">
                <PillSelect label="Missed-run grace" value={String(draft.missedRunGraceMinutes)} options={GRACE_OPTIONS} onChange={(v) => set({ missedRunGraceMinutes: Number(v) })} />
              </Row>
            </details>
          </>
        )}
      </div>
    </form>
  );
}
