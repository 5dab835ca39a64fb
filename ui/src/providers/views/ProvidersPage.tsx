// The Providers page of the settings: the readiness of the agent tools, one
// row per tool (CLI path and version, model new chats start with, default
// tool, shown in the picker), update notices, the usage display preferences
// and the advanced agent settings.

import { useEffect, useReducer, useRef, useState, useSyncExternalStore } from "react";
import { binaryPathDiffers, storedBinaryPath, setStoredBinaryPath } from "../../harness/binaryPaths";
import { refreshHarnessCatalogs, trimIdleAgents } from "../../harness/client";
import { harnessLabel } from "../../harness/types";
import { Copy, X } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { pathKey } from "../../lib/paths";
import { prefs } from "../../lib/preferences";
import {
  chooseModel,
  hiddenProviders,
  lastModel,
  preferredModel,
  probeAgentTools,
  projectProviderSettings,
  projectProvidersVersion,
  projectStartChoice,
  setDefaultModel,
  setProjectDefault,
  setProjectModel,
  setProjectProviderHidden,
  setProviderShown,
  subscribeProjectProviders,
  unavailableText,
} from "../../models";
import {
  harnessAvailabilityVersion,
  harnessAvailable,
  harnessChecked,
  HARNESS_ORDER,
  modelCatalogVersion,
  modelsFor,
  subscribeHarnessAvailability,
  subscribeModelCatalogs,
} from "../../harness/modelRegistry";
import { Row, SecondaryButton, SectionCard, Select, Toggle, type SettingsPageProps } from "../../settings";
import { checkProviders, readiness, subscribeReadiness } from "../readiness";
import { antigravityDescription, latestVersion, openCliLocation, probeCli, useCatalogState, type CliProbe } from "../service";
import { providerSignIn, SIGN_IN_COMMANDS } from "../../usage";
import { updateNotice, updateNoticeTitle, type UpdateNotice } from "../versions";
import { AccountsSection } from "./AccountsSection";
import "../providers.css";
import { useProviderScopeRequest } from "../scopeRequest";

const NOTICE_TOOLS = ["claude", "codex", "pi", "cline"];

function usePref<T>(pref: { load(): T; save(v: T): void; subscribe(l: (v: T) => void): () => void }): [T, (v: T) => void] {
  const [value, setValue] = useState(pref.load);
  useEffect(() => pref.subscribe(setValue), [pref]);
  return [value, (v: T) => {
    pref.save(v);
    setValue(v);
  }];
}

/** The version check of the update notices: installed below the latest published gives a notice. */
async function versionNotices(): Promise<UpdateNotice[]> {
  const found = await Promise.all(
    NOTICE_TOOLS.map(async (h) => {
      const probe = await probeCli(h);
      if (!probe.version) return null;
      return updateNotice(h, probe.version, await latestVersion(h));
    }),
  );
  return found.filter((n): n is UpdateNotice => !!n);
}

const GLOBAL = "global";
const projectName = (path: string) => path.replace(/[\\/]+$/, "").split(/[\\/]/).pop() || path;

/** "Global", then the current and recent local projects, each once by its path key. */
function scopeOptions(current: string, recents: readonly string[]): { value: string; label: string }[] {
  const seen = new Set<string>();
  const projects = [current, ...recents].filter((p) => {
    if (!p || !/^(\/|[A-Za-z]:[\\/])/.test(p)) return false;
    const key = pathKey(p);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
  return [{ value: GLOBAL, label: "Global" }, ...projects.map((p) => ({ value: p, label: projectName(p) }))];
}

export function ProvidersPage({ host }: SettingsPageProps) {
  const state = useSyncExternalStore(subscribeReadiness, readiness);
  useSyncExternalStore(subscribeProjectProviders, projectProvidersVersion);
  const scopes = scopeOptions(host?.cwd ?? "", host?.recents ?? []);
  const [chosenScope, setScope] = useState(GLOBAL);
  // "Project settings" of the project header opens the page on that project.
  useProviderScopeRequest(setScope);
  // A scope that disappears falls back to Global.
  const scope = scopes.some((o) => o.value === chosenScope) ? chosenScope : GLOBAL;
  const project = scope === GLOBAL ? undefined : scope;
  useSyncExternalStore(subscribeModelCatalogs, modelCatalogVersion);
  useSyncExternalStore(subscribeHarnessAvailability, harnessAvailabilityVersion);
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const [notices, setNotices] = useState<UpdateNotice[]>([]);
  const noticed = useRef(new Set<string>());
  const versionsChecked = useRef(false);

  const showNotices = async () => {
    for (const n of await versionNotices()) {
      if (noticed.current.has(n.harness)) continue;
      noticed.current.add(n.harness);
      setNotices((list) => [...list, n]);
    }
  };
  useEffect(() => {
    if (readiness().phase === "idle") void checkProviders();
  }, []);
  useEffect(() => {
    if (versionsChecked.current || (state.phase !== "ready" && state.phase !== "error")) return;
    versionsChecked.current = true;
    void showNotices();
  }, [state.phase]);

  const status = state.phase === "checking" ? "Checking providers…" : state.phase === "error" ? "Some provider checks failed." : state.phase === "ready" ? "Provider checks complete." : "";
  const defaultHarness = project ? projectStartChoice(project).harness : lastModel()?.harness;

  return (
    <div className="providers-page" data-providers-page>
      <div className="providers-status">
        <span role="status" aria-live="polite" className={state.phase === "checking" || state.phase === "error" ? "" : "sr-only"} data-providers-status>
          {status}
        </span>
        <SecondaryButton disabled={state.phase === "checking"} onClick={() => void checkProviders({ force: true }).then(showNotices)}>
          Refresh all
        </SecondaryButton>
      </div>
      <AccountsSection />
      <UsagePrivacy />
      <SectionCard
        id="agent-clis"
        title="Agent CLIs"
        description={
          project
            ? `These defaults apply to ${projectName(project)} only. A provider with Show in picker off is also kept out of new conversations started in this project. CLI paths remain global for Orvex.`
            : "A provider is listed as installed once its CLI is found on your PATH. Uninstalled CLIs stay listed but are left out of the model picker, as are installed ones with Show in picker off. The model beside a provider is what its new conversations start with; Use by default picks the provider itself. CLI paths are global for Orvex and apply to every project."
        }
        action={<Select label="Provider defaults scope" value={scope} width="12rem" options={scopes} onChange={setScope} />}
      >
        {HARNESS_ORDER.map((h) => (
          <HarnessRow key={h} harness={h} project={project} isDefault={h === defaultHarness} firstCheckRunning={state.phase === "checking" && !state.completedAt} onChanged={bump} />
        ))}
      </SectionCard>
      <Advanced />
      {notices.length > 0 && (
        <div className="providers-toasts">
          {notices.map((n) => (
            <UpdateToast key={n.harness} notice={n} onDismiss={() => setNotices((list) => list.filter((x) => x !== n))} />
          ))}
        </div>
      )}
    </div>
  );
}

/** The model a harness's new conversations start with, in the project or globally. */
function scopedModel(harness: string, project: string | undefined): string {
  if (project) {
    const s = projectProviderSettings(project);
    const own = s.models?.[harness] ?? (s.defaultHarness === harness ? s.defaultModel : undefined);
    if (own) return own;
  }
  return preferredModel(harness);
}

function HarnessRow({ harness, project, isDefault, firstCheckRunning, onChanged }: { harness: string; project?: string; isDefault: boolean; firstCheckRunning: boolean; onChanged(): void }) {
  const name = harnessLabel(harness);
  const [checking, setChecking] = useState(false);
  const available = harnessAvailable(harness);
  const models = modelsFor(harness);
  const hiddenGlobally = hiddenProviders().includes(harness);
  const shown = project ? !hiddenGlobally && !(projectProviderSettings(project).hidden ?? []).includes(harness) : !hiddenGlobally;
  const catalog = useCatalogState(harness);
  const description = available
    ? harness === "antigravity-cli"
      ? antigravityDescription(catalog)
      : `${models.length} ${models.length === 1 ? "model" : "models"} available.`
    : harnessChecked(harness)
      ? unavailableText(harness)
      : "Not checked yet — checking now, or click Recheck.";
  const recheck = async () => {
    setChecking(true);
    try {
      await probeAgentTools({ force: true });
      await refreshHarnessCatalogs([harness], { force: true });
    } finally {
      setChecking(false);
    }
  };
  const model = scopedModel(harness, project);
  return (
    <Row
      id={`provider-${harness}`}
      className="providers-row"
      label={
        <span className="providers-row-title" data-provider-row={harness}>
          {name}
          <CliPathButton harness={harness} />
          {isDefault && <span className="providers-tag">Default</span>}
        </span>
      }
      description={<span data-provider-description>{description}</span>}
    >
      <div className="providers-row-controls">
        <SecondaryButton title={`Re-probe ${name} and refresh its model list`} disabled={checking || firstCheckRunning} onClick={() => void recheck()}>
          {checking || firstCheckRunning ? "Checking…" : "Recheck"}
        </SecondaryButton>
        {models.length > 0 && (
          <Select
            label={`${name} model`}
            value={models.some((m) => m.id === model) ? model : models[0].id}
            width="11rem"
            options={models.map((m) => ({ value: m.id, label: m.name, disabled: !!m.locked }))}
            onOpen={() => void (available && refreshHarnessCatalogs([harness], { force: true }))}
            onChange={(id) => {
              const last = lastModel();
              if (project) setProjectModel(project, harness, id);
              else if (last?.harness === harness) chooseModel(harness, id);
              else setDefaultModel(harness, id);
              onChanged();
            }}
          />
        )}
        <SecondaryButton
          disabled={isDefault || !models.length}
          onClick={() => {
            if (project) setProjectDefault(project, harness, model);
            else chooseModel(harness, model);
            onChanged();
          }}
        >
          {isDefault ? "Default" : "Use by default"}
        </SecondaryButton>
        {available && SIGN_IN_COMMANDS[harness] && <SignInButton harness={harness} />}
        {available && project && hiddenGlobally && <span className="providers-tag">Hidden globally</span>}
        {available && (
          <Toggle
            label={`Show ${name} in the model picker`}
            checked={shown}
            disabled={!!project && hiddenGlobally}
            onChange={(on) => {
              if (project) setProjectProviderHidden(project, harness, !on);
              else setProviderShown(harness, on);
              onChanged();
            }}
          />
        )}
      </div>
    </Row>
  );
}

function SignInButton({ harness }: { harness: string }) {
  const [state, setState] = useState<{ busy: boolean; error?: string; done?: boolean }>({ busy: false });
  return (
    <span className="providers-sign-in" data-sign-in={harness}>
      <SecondaryButton
        disabled={state.busy}
        onClick={() => {
          setState({ busy: true });
          providerSignIn(harness).then(
            () => setState({ busy: false, done: true }),
            (error: Error) => setState({ busy: false, error: error.message }),
          );
        }}
      >
        {state.busy ? "Signing in…" : state.done ? "Signed in" : "Sign in"}
      </SecondaryButton>
      {state.error && <span className="providers-popover-error" role="alert">{state.error}</span>}
    </span>
  );
}

function CliPathButton({ harness }: { harness: string }) {
  const name = harnessLabel(harness);
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const restart = binaryPathDiffers(harness);
  return (
    <>
      <button
        ref={button}
        type="button"
        className="providers-path-button"
        data-restart={restart || undefined}
        data-cli-path-button={harness}
        aria-label={`Show ${name} CLI details${restart ? ", restart required" : ""}`}
        title={`${name} CLI path${restart ? " — restart required" : ""}`}
        onClick={() => setOpen(!open)}
      >
        CLI
      </button>
      {open && <CliPathPopover harness={harness} anchor={button} onClose={() => setOpen(false)} />}
    </>
  );
}

function CliPathPopover({ harness, anchor, onClose }: { harness: string; anchor: React.RefObject<HTMLButtonElement | null>; onClose(): void }) {
  const name = harnessLabel(harness);
  const saved = storedBinaryPath(harness);
  const [probe, setProbe] = useState<CliProbe | null>(null);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(saved ?? "");
  const [error, setError] = useState("");
  const [locationError, setLocationError] = useState("");
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const run = (path?: string) => {
    setProbe(null);
    void probeCli(harness, path).then(setProbe);
  };
  useEffect(() => run(saved), []);
  const restart = binaryPathDiffers(harness);
  const tag = probe?.error ? "Needs attention" : restart ? "Restart required" : saved ? "Configured" : "Auto-detected";
  const save = async (path: string) => {
    setError("");
    const trimmed = path.trim();
    if (trimmed) {
      const checked = await probeCli(harness, trimmed);
      if (checked.error) {
        setError(checked.error);
        return;
      }
    }
    if (!setStoredBinaryPath(harness, trimmed || null)) {
      setError("Could not save the binary path.");
      return;
    }
    setEditing(false);
    bump();
    run(trimmed || undefined);
  };
  return (
    <Popover anchor={anchor} side="bottom" align="start" width={440} onDismiss={onClose} className="providers-popover" aria-label={`${name} CLI`}>
      <div className="providers-popover-body" data-cli-popover={harness}>
        <div className="providers-popover-head">
          <strong>{name} CLI</strong>
          <span className="providers-tag">Global path</span>
          <span className="providers-tag" data-cli-state>{tag}</span>
        </div>
        {!editing ? (
          <>
            <div className="providers-popover-line" data-cli-path>{probe ? (probe.path ?? "CLI could not be resolved") : "Checking the selected CLI…"}</div>
            <div className="providers-popover-line" data-cli-version>{probe ? (probe.error ?? probe.version ?? "Retry to check this CLI") : "Checking version…"}</div>
            <div className="providers-popover-actions">
              {probe?.error && <SecondaryButton onClick={() => run(saved)}>{saved ? "Retry configured path" : "Retry auto-detect"}</SecondaryButton>}
              {probe?.path && (
                <SecondaryButton
                  onClick={() => {
                    setLocationError("");
                    void openCliLocation(probe.path!).then((failed) => setLocationError(failed ?? ""));
                  }}
                >
                  Open location
                </SecondaryButton>
              )}
              <SecondaryButton onClick={() => setEditing(true)}>Edit path</SecondaryButton>
            </div>
            {locationError && <p className="providers-popover-error" role="alert" data-cli-location-error>{locationError}</p>}
          </>
        ) : (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void save(draft);
            }}
          >
            <input
              className="providers-path-input"
              aria-label="CLI path"
              value={draft}
              placeholder={probe?.path ?? "Auto-detected path"}
              autoFocus
              onChange={(e) => setDraft(e.target.value)}
            />
            <p className="providers-popover-note">Enter the absolute path to the CLI executable. Changes apply after restarting Orvex.</p>
            {error && <p className="providers-popover-error" role="alert" data-cli-error>{error}</p>}
            <div className="providers-popover-actions">
              <SecondaryButton onClick={() => setEditing(false)}>Cancel</SecondaryButton>
              {saved && <SecondaryButton onClick={() => void save("")}>Use auto-detected path</SecondaryButton>}
              <button type="submit" className="settings-button" data-primary>
                Save path
              </button>
            </div>
          </form>
        )}
      </div>
    </Popover>
  );
}

function UpdateToast({ notice, onDismiss }: { notice: UpdateNotice; onDismiss(): void }) {
  const [copied, setCopied] = useState(false);
  const name = harnessLabel(notice.harness);
  return (
    <div className="providers-toast" role="status" data-update-notice={notice.harness}>
      <div className="providers-toast-head">
        <strong>{updateNoticeTitle(notice.harness)}</strong>
        <button type="button" className="providers-toast-close" aria-label={`Dismiss ${name} update notice`} onClick={onDismiss}>
          <X size={12} />
        </button>
      </div>
      <div>
        v{notice.currentVersion} → v{notice.latestVersion}
      </div>
      <div className="providers-toast-command">
        <code>{notice.updateCommand}</code>
        <button
          type="button"
          className="settings-button"
          onClick={() => void navigator.clipboard?.writeText(notice.updateCommand).then(() => setCopied(true), () => undefined)}
        >
          <Copy size={11} />
          {copied ? "Copied" : "Copy"}
        </button>
      </div>
    </div>
  );
}

function UsagePrivacy() {
  const [remaining, setRemaining] = usePref(prefs.showRemainingUsage);
  const [mask, setMask] = usePref(prefs.maskEmails);
  return (
    <SectionCard id="usage-privacy" title="Usage and privacy">
      <Row id="show-remaining-usage" label="Show remaining usage" description="Fill usage meters with what is left in each limit instead of what has been used.">
        <Toggle label="Show remaining usage" checked={remaining} onChange={setRemaining} />
      </Row>
      <Row id="mask-emails" label="Mask account emails" description="Blur account emails in Settings and the usage popover until you click one, so they stay out of screenshots.">
        <Toggle label="Mask account emails" checked={mask} onChange={setMask} />
      </Row>
    </SectionCard>
  );
}

const IDLE_OPTIONS = [
  { value: "0", label: "None" },
  { value: "1", label: "1" },
  { value: "2", label: "2" },
  { value: "3", label: "3" },
  { value: "5", label: "5" },
];

function Advanced() {
  const [idle, setIdle] = usePref(prefs.idleAgentLimit);
  const [hooks, setHooks] = usePref(prefs.claudeHooks);
  const [location, setLocation] = usePref(prefs.newChatExecution);
  return (
    <SectionCard id="providers-advanced" title="Advanced">
      <Row
        id="idle-agent-limit"
        label="Keep idle agents ready"
        description="A finished conversation keeps its agent CLI running for a few minutes, so a follow-up starts instantly. Each one can hold a few hundred MB of memory. Past this many, the one idle longest stops early; it resumes on your next message after a short restart. Choose None on a machine short on memory."
      >
        <Select label="Keep idle agents ready" value={String(idle)} options={IDLE_OPTIONS} onChange={(v) => {
          setIdle(Number(v));
          trimIdleAgents();
        }} />
      </Row>
      <Row
        id="claude-hooks"
        label="Claude Code hooks"
        description="Run the hooks configured in your settings.json files — PreToolUse command rewrites, blocks, notifications, and the rest — just as the Claude Code CLI would. Turn this off if a hook is misbehaving and you need the session back. Takes effect on the next turn."
      >
        <Toggle label="Claude Code hooks" checked={hooks} onChange={setHooks} />
      </Row>
      <Row
        id="new-chat-location"
        label="Default location for new chats"
        description="Choose where new chats start. Remote runs Claude here with phone control; Cloud uses supported Claude/Codex cloud execution and may require an environment. Other providers stay local. Each new chat can override this choice; existing conversations keep their settings. Nothing starts until you send."
      >
        <Select
          label="Default location for new chats"
          value={location}
          options={[
            { value: "local", label: "Local" },
            { value: "remote", label: "Remote" },
            { value: "cloud", label: "Cloud" },
          ]}
          onChange={setLocation}
        />
      </Row>
    </SectionCard>
  );
}
