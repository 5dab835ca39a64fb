// The settings page "Migration": scan other agent tools' stores, choose
// workspaces and sessions, and import each by native resume or replay.

import { useMemo, useState } from "react";
import { dispatchBind } from "../../harness/client";
import { HARNESS_IDS, harnessLabel } from "../../harness/types";
import { tildePath } from "../../lib/paths";
import { Row, SecondaryButton, type SettingsPageProps } from "../../settings";
import type { Session } from "../../workspace";
import { importExternalSession, NATIVE_RESUME_HARNESS, READABLE_SOURCES, scanExternalSessions, sourceLabel, type ExternalWorkspace, type ImportRecord } from "../conversion";
import { BULK_OPTIONS, CAP_OPTIONS, dateShown, effectiveMode, loadParams, loadSelection, modeText, RANGE_OPTIONS, saveParams, saveSelection, sessionKey, type BulkMode, type Mode, type Selection } from "../choices";
import { customBinaryWarnings, failureText, importErrorText, importSelected, type ImportResult, type Progress } from "../flow";
import "../migration.css";

type Step = "scan" | "workspaces" | "sessions" | "import";

const bind = (harness: string, sessionId: string, nativeId: string, cwd: string, accountId: string) => {
  try {
    dispatchBind(harness, sessionId, nativeId, cwd, accountId);
  } catch {
    // an adapter that is not live binds when it starts
  }
};
const importOne = (r: ImportRecord, mode: Mode, harness: string) => importExternalSession(r, mode, harness, bind);
// The group key writes the folder with backslashes; a row shows the folder as its sessions name it.
const folderOf = (w: ExternalWorkspace) => w.sessions[0]?.cwd.trim() || w.workspacePath;
const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;

export function MigrationPage({ host }: SettingsPageProps) {
  const [step, setStep] = useState<Step>("scan");
  const [params, setParams] = useState(loadParams);
  const [scanning, setScanning] = useState(false);
  const [scanError, setScanError] = useState<string | null>(null);
  const [result, setResult] = useState<ExternalWorkspace[]>([]);
  const [workspaces, setWorkspaces] = useState<Set<string>>(new Set());
  const [choice, setChoice] = useState<Selection>(loadSelection);
  const [helpOpen, setHelpOpen] = useState(false);
  const [warnings, setWarnings] = useState<string[]>([]);
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState<Progress>({ done: 0, total: 0, label: "" });
  const [results, setResults] = useState<ImportResult[]>([]);
  const [imported, setImported] = useState<Set<string>>(new Set());

  const selected = useMemo(() => new Set(choice.ids), [choice.ids]);
  const visible = useMemo(() => result.filter((w) => workspaces.has(w.workspacePath)).flatMap((w) => w.sessions), [result, workspaces]);
  const chosen = visible.filter((r) => selected.has(sessionKey(r)));
  const modeOf = (r: ImportRecord) => effectiveMode(r, choice.bulkMode, choice.modes);

  const changeParams = (next: Params) => {
    setParams(next);
    saveParams(next);
  };
  const changeChoice = (next: Partial<Selection>) =>
    setChoice((c) => {
      const merged = { ...c, ...next };
      saveSelection(merged);
      return merged;
    });

  const scan = async () => {
    if (scanning) return;
    setScanning(true);
    setScanError(null);
    try {
      const found = await scanExternalSessions(Number(params.sinceDays), Number(params.limit));
      setResult(found);
      setWorkspaces(new Set(found.map((w) => w.workspacePath)));
      const keys = found.flatMap((w) => w.sessions.map(sessionKey));
      changeChoice({ ids: choice.ids.length ? choice.ids.filter((id) => keys.includes(id)) : keys });
      setStep("workspaces");
    } catch (e) {
      setScanError(failureText(e, "Scan failed unexpectedly"));
    } finally {
      setScanning(false);
    }
  };

  const runImport = async () => {
    if (importing || !chosen.length) return;
    setImporting(true);
    setResults([]);
    setProgress({ done: 0, total: chosen.length, label: "" });
    setWarnings(await customBinaryWarnings(chosen, choice.replayHarness).catch(() => []));
    const { results: done, built } = await importSelected(chosen, modeOf, (r, mode) => importOne(r, mode, choice.replayHarness), setProgress);
    setResults(done);
    setImported((s) => new Set([...s, ...done.filter((d) => d.ok).map((d) => d.id)]));
    setImporting(false);
    setStep("import");
    if (built.length) host.onImportSessions?.(built);
  };

  const retryAsReplay = async (key: string) => {
    const r = chosen.find((x) => sessionKey(x) === key);
    if (!r || importing) return;
    setImporting(true);
    try {
      const session: Session = await importOne(r, "replay", choice.replayHarness);
      changeChoice({ modes: { ...choice.modes, [key]: "replay" } });
      setResults((list) => list.map((x) => (x.id === key ? { id: x.id, title: x.title, ok: true } : x)));
      setImported((s) => new Set([...s, key]));
      host.onImportSessions?.([session]);
    } catch (e) {
      setResults((list) => list.map((x) => (x.id === key ? { ...x, error: importErrorText(e) } : x)));
    } finally {
      setImporting(false);
    }
  };

  const toggleSession = (key: string) => changeChoice({ ids: selected.has(key) ? choice.ids.filter((id) => id !== key) : [...choice.ids, key] });
  const showReplayTarget = choice.bulkMode === "replay" || (choice.bulkMode === "custom" && chosen.some((r) => modeOf(r) === "replay"));
  const okCount = results.filter((r) => r.ok).length;

  return (
    <div className="migration-page" data-migration-page>
      <p className="migration-intro">
        Bring past sessions in from Claude, Codex, OpenCode, ZCode, Cline, and Antigravity. Native resume continues the original conversation in its own CLI; replay copies the transcript as labeled, read-only history into any provider. Nothing is re-executed and no CLIs are spawned until you import.
      </p>
      {(step === "scan" || result.length === 0) && (
        <Row label="Scan for external sessions" description="Reads Claude, Codex, OpenCode, ZCode, Cline, and Antigravity stores. Pure file reads — no terminals or consoles open.">
          <div className="migration-controls">
            <select aria-label="Scan range" value={params.sinceDays} onChange={(e) => changeParams({ ...params, sinceDays: e.target.value })}>
              {RANGE_OPTIONS.map(([v, l]) => (
                <option key={v} value={v}>{l}</option>
              ))}
            </select>
            <select aria-label="Session cap" value={params.limit} onChange={(e) => changeParams({ ...params, limit: e.target.value })}>
              {CAP_OPTIONS.map(([v, l]) => (
                <option key={v} value={v}>{l}</option>
              ))}
            </select>
            <button type="button" className="settings-button" title="Scan for importable sessions" disabled={scanning} onClick={() => void scan()}>
              {scanning ? "Scanning…" : "Scan"}
            </button>
          </div>
        </Row>
      )}
      {scanError && <p className="migration-error" role="alert">{scanError}</p>}
      {result.length > 0 && step !== "import" && (
        <section className="migration-step" aria-label="Workspaces">
          <h3>
            1. Workspaces <span className="migration-hint">{`${workspaces.size} of ${result.length} selected`}</span>
          </h3>
          {result.map((w) => (
            <button
              key={w.workspacePath}
              type="button"
              className="migration-row"
              aria-pressed={workspaces.has(w.workspacePath)}
              aria-label={`Include workspace ${folderOf(w)}`}
              onClick={() => setWorkspaces((s) => {
                const next = new Set(s);
                if (next.has(w.workspacePath)) next.delete(w.workspacePath);
                else next.add(w.workspacePath);
                return next;
              })}
            >
              <input type="checkbox" readOnly checked={workspaces.has(w.workspacePath)} tabIndex={-1} />
              <span className="migration-row-title" title={folderOf(w)}>{tildePath(folderOf(w))}</span>
              {w.sources.map((s) => (
                <span key={s} className="migration-chip" title={`Sessions from ${sourceLabel(s)}`}>{sourceLabel(s)}</span>
              ))}
              <span className="migration-meta">{plural(w.sessions.length, "session")}</span>
            </button>
          ))}
          {step === "workspaces" || step === "scan" ? (
            <div className="migration-buttons">
              <SecondaryButton title="Back to scan settings — change range or scan again" onClick={() => setStep("scan")}>Back to scan</SecondaryButton>
              <SecondaryButton title="Deselect all workspaces" disabled={!workspaces.size} onClick={() => { setWorkspaces(new Set()); changeChoice({ ids: [] }); }}>Clear</SecondaryButton>
              <SecondaryButton title="Choose sessions and import modes" disabled={!visible.length} onClick={() => setStep("sessions")}>Continue to sessions</SecondaryButton>
            </div>
          ) : null}
        </section>
      )}
      {(step === "sessions" || step === "import") && (
        <section className="migration-step" aria-label="Sessions">
          <h3>
            2. Sessions <span className="migration-hint">{`${chosen.length} selected`}</span>
            <span className="migration-head-actions">
              {showReplayTarget && (
                <>
                  <span className="migration-meta">Replay target harness:</span>
                  <select aria-label="Replay target harness" value={choice.replayHarness} onChange={(e) => changeChoice({ replayHarness: e.target.value })}>
                    {HARNESS_IDS.map((h) => (
                      <option key={h} value={h}>{harnessLabel(h)}</option>
                    ))}
                  </select>
                </>
              )}
              <select aria-label="Import mode for all sessions" value={choice.bulkMode} onChange={(e) => changeChoice({ bulkMode: e.target.value as BulkMode })}>
                {BULK_OPTIONS.map(([v, l]) => (
                  <option key={v} value={v}>{l}</option>
                ))}
              </select>
              <button type="button" className="migration-info" aria-label="What is the difference between Resume and Replay?" title="What is the difference between Resume and Replay?" aria-expanded={helpOpen} aria-controls="migration-mode-help" onClick={() => setHelpOpen((o) => !o)}>
                i
              </button>
            </span>
          </h3>
          {helpOpen && (
            <div id="migration-mode-help" className="migration-help">
              <p><strong>Resume</strong> keeps talking where you left off, inside the original agent — a Claude chat continues in Claude, with a short summary prefilled in your composer as backup.</p>
              <p><strong>Replay</strong> copies the old chat as read-only history into any provider you pick — an old Codex chat becomes background context for a fresh OpenCode thread.</p>
            </div>
          )}
          {visible.map((r) => {
            const key = sessionKey(r);
            const native = NATIVE_RESUME_HARNESS[r.source];
            const choosable = !!native && READABLE_SOURCES.has(r.source) && choice.bulkMode === "custom";
            return (
              <div key={key} className="migration-session" data-migration-session={key}>
                <button type="button" className="migration-row" aria-pressed={selected.has(key)} aria-label={`Include session ${r.title}`} onClick={() => toggleSession(key)}>
                  <input type="checkbox" readOnly checked={selected.has(key)} tabIndex={-1} />
                  <span className="migration-session-text">
                    <span className="migration-row-title">
                      {r.title}
                      {imported.has(key) && <span className="migration-chip">imported</span>}
                    </span>
                    <span className="migration-meta">
                      {native ? harnessLabel(native) : `${sourceLabel(r.source)} (replay only)`}
                      {" · "}
                      {r.messageCount > 0 ? `${plural(r.messageCount, "message")} · ` : ""}
                      {dateShown(r.updatedAt)}
                    </span>
                  </span>
                </button>
                {choosable ? (
                  <select aria-label={`Import mode for ${r.title}`} value={modeOf(r)} onChange={(e) => changeChoice({ modes: { ...choice.modes, [key]: e.target.value as Mode } })}>
                    <option value="native">Resume</option>
                    <option value="replay">Replay</option>
                  </select>
                ) : (
                  <span className="migration-mode" data-migration-mode>{modeText(r, modeOf(r))}</span>
                )}
              </div>
            );
          })}
          {warnings.length > 0 && (
            <ul className="migration-warnings" role="alert">
              {warnings.map((w) => (
                <li key={w}>{w}</li>
              ))}
            </ul>
          )}
          {step === "sessions" && (
            <div className="migration-buttons">
              <SecondaryButton title="Back to workspace selection" onClick={() => setStep("workspaces")}>Back</SecondaryButton>
              <SecondaryButton title="Deselect all sessions" disabled={!chosen.length} onClick={() => changeChoice({ ids: [] })}>Clear</SecondaryButton>
              <SecondaryButton title="Import the selected sessions" disabled={importing || !chosen.length} onClick={() => void runImport()}>
                {importing ? `Importing ${progress.done}/${progress.total}…` : `Import ${plural(chosen.length, "session")}`}
              </SecondaryButton>
            </div>
          )}
        </section>
      )}
      {step === "import" && (
        <section className="migration-step" aria-label="Import results">
          <h3>3. Import results</h3>
          <p role="status" aria-live="polite" data-migration-status>
            {importing ? `Working on “${progress.label}” (${progress.done}/${progress.total})…` : `${okCount} of ${results.length} imported.`}
          </p>
          {results.map((r) => (
            <div key={r.id} className="migration-result" data-migration-result={r.id} data-ok={r.ok || undefined}>
              <span className="migration-chip">{r.ok ? "Imported" : "Failed"}</span>
              <span className="migration-row-title">{r.title}</span>
              {!r.ok && r.error && <span className="migration-error">{r.error}</span>}
              {!r.ok && !importing && (
                <SecondaryButton title={`Retry “${r.title}” as replay instead`} onClick={() => void retryAsReplay(r.id)}>Retry as replay</SecondaryButton>
              )}
            </div>
          ))}
          <div className="migration-buttons">
            <SecondaryButton title="Start over with a fresh scan" onClick={() => setStep("scan")}>New scan</SecondaryButton>
            <SecondaryButton title="Back to session selection" onClick={() => setStep("sessions")}>Back to sessions</SecondaryButton>
          </div>
        </section>
      )}
    </div>
  );
}

type Params = ReturnType<typeof loadParams>;
