// One check of the Checks tab: its state, name, workflow, summary line and
// duration, "Fix with AI", and, for an Actions job of the repository, its
// steps and error annotations (with the annotated source lines) on demand.

import { useEffect, useRef, useState } from "react";
import { capitalise, checkJobId, checkState, checkStateLabel, countChecks, countsSummary, durationText, loadCheckDetails, type GithubCheck, type GithubCheckAnnotation, type GithubCheckDetails } from "../../github";
import { GITHUB_HOST } from "../../github";
import { gitCommitFileDiff } from "../../git";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const httpUrl = (url?: string | null) => !!url && /^https?:\/\//i.test(url);
const ICONS: Record<string, string> = { fail: "✕", pending: "◔", cancel: "⊘", unknown: "?", pass: "✓", skipping: "↷" };

export function CheckStateIcon({ state }: { state: string }) {
  const s = checkState(state);
  return (
    <span className={`check-icon check-icon-${s}`} aria-hidden="true">
      {ICONS[s]}
    </span>
  );
}

export interface CheckRowProps {
  check: GithubCheck;
  cwd: string;
  repo: string;
  headOid: string | null;
  repairStatus: string | null;
  initiallyOpen: boolean;
  reveal: boolean;
  onFix?: () => void;
}

export function CheckRow({ check, cwd, repo, headOid, repairStatus, initiallyOpen, reveal, onFix }: CheckRowProps) {
  const jobId = checkJobId(check.url, repo);
  const expandable = !!jobId && !!cwd;
  const [open, setOpen] = useState(initiallyOpen && expandable);
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!reveal || !expandable) return;
    setOpen(true);
    row.current?.scrollIntoView?.({ block: "nearest" });
    row.current?.focus();
  }, [reveal, expandable]);
  const [details, setDetails] = useState<{ value: GithubCheckDetails | null; error: string | null; loading: boolean }>({ value: null, error: null, loading: false });
  const [attempt, setAttempt] = useState(0);
  // Details belong to one run of the check: a change of its state or times drops them.
  const runKey = `${check.state}\u0000${check.startedAt ?? ""}\u0000${check.completedAt ?? ""}`;
  useEffect(() => setDetails({ value: null, error: null, loading: false }), [runKey]);
  useEffect(() => {
    if (!open || !jobId || details.value || details.error) return;
    let live = true;
    setDetails({ value: null, error: null, loading: true });
    loadCheckDetails(cwd, repo, jobId).then(
      (value) => live && setDetails({ value, error: null, loading: false }),
      (e) => live && setDetails({ value: null, error: messageOf(e), loading: false }),
    );
    return () => {
      live = false;
    };
    // a retry asks again
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, jobId, cwd, repo, runKey, attempt]);

  const duration = durationText(check.startedAt, check.completedAt);
  const label = checkStateLabel(check.state);
  const title = `${check.name} · ${label}${duration ? `, took ${duration}` : ""}${check.workflow ? `, ${check.workflow}` : ""}`;
  const summary = summaryLine(check, details.value);
  const openUrl = () => {
    if (httpUrl(check.url)) window.open(check.url!, "_blank", "noopener,noreferrer");
  };
  return (
    <div className={`check-row check-row-${checkState(check.state)}`} ref={row} tabIndex={-1} data-check={check.name}>
      <div className="check-row-main" title={title} onClick={expandable ? undefined : openUrl} role={expandable ? undefined : "link"}>
        <CheckStateIcon state={check.state} />
        <div className="check-row-text">
          <div className="check-row-name">
            {check.name}
            {check.workflow && <span className="inbox-muted"> {check.workflow}</span>}
          </div>
          {(!repairStatus || open) && <div className="check-row-summary inbox-muted">{summary}</div>}
        </div>
        <span className="check-row-status">{repairStatus ?? label}</span>
        {duration && <span className="inbox-muted check-row-duration">{duration}</span>}
        {onFix && (
          <button type="button" aria-label={`Fix ${check.name} with AI`} onClick={(e) => (e.stopPropagation(), onFix())}>
            Fix with AI
          </button>
        )}
        {expandable && (
          <button type="button" className="check-row-toggle" aria-expanded={open} aria-label={open ? `Hide ${check.name} details` : `Show ${check.name} details`} onClick={() => setOpen((v) => !v)}>
            {open ? "▾" : "▸"}
          </button>
        )}
      </div>
      {open && (
        <div className="check-row-details">
          {details.loading && <p className="inbox-muted">Loading steps…</p>}
          {details.error && (
            <div role="alert">
              <p>Could not load job details.</p>
              <p className="inbox-muted">{details.error}</p>
              <button type="button" onClick={() => (setDetails({ value: null, error: null, loading: false }), setAttempt((n) => n + 1))}>Retry details</button>
            </div>
          )}
          {details.value && <JobDetails check={check} details={details.value} cwd={cwd} repo={repo} headOid={headOid} />}
        </div>
      )}
      {httpUrl(check.url) && (
        <a className="check-row-log" href={check.url!} target="_blank" rel="noreferrer noopener">
          View full log on GitHub
        </a>
      )}
    </div>
  );
}

function summaryLine(check: GithubCheck, details: GithubCheckDetails | null): string {
  const failure = details?.annotations.find((a) => a.level === "failure" && a.message.trim());
  if (failure) return firstLine(failure.message);
  const failedSteps = (details?.steps ?? []).filter((s) => checkState(s.state) === "fail").map((s) => s.name);
  if (failedSteps.length) return `Failed at ${failedSteps.join(", ")}`;
  return checkStateLabel(check.state);
}

const firstLine = (text: string) => text.split("\n").find((l) => l.trim()) ?? "";

function JobDetails({ check, details, cwd, repo, headOid }: { check: GithubCheck; details: GithubCheckDetails; cwd: string; repo: string; headOid: string | null }) {
  const [all, setAll] = useState(false);
  const shown = all ? details.annotations : details.annotations.slice(0, 5);
  const more = details.annotations.length - 5;
  return (
    <div className="check-job">
      {shown.map((a, i) => (
        <AnnotationCard key={i} annotation={a} cwd={cwd} repo={repo} headOid={headOid} />
      ))}
      {!all && more > 0 && (
        <button type="button" className="inbox-link-button" onClick={() => setAll(true)}>
          Show {more} more annotations
        </button>
      )}
      {checkState(check.state) === "fail" && details.annotations.length === 0 && !details.notice && <p className="inbox-muted">No error annotations reported. View the full log on GitHub.</p>}
      {details.notice && <p className="inbox-muted">{details.notice}</p>}
      <details className="check-steps">
        <summary>
          View run steps <span className="inbox-muted">{capitalise(countsSummary(countChecks(details.steps)))}</span>
        </summary>
        {details.steps.length === 0 ? (
          <p className="inbox-muted">No steps reported for this job.</p>
        ) : (
          <ol>
            {details.steps.map((s, i) => (
              <li key={i}>
                <CheckStateIcon state={s.state} /> {s.name} <span className="inbox-muted">{durationText(s.startedAt, s.completedAt)}</span>
              </li>
            ))}
          </ol>
        )}
      </details>
    </div>
  );
}

const SAFE_REPO = /^[A-Za-z0-9_.-]+\/[A-Za-z0-9_.-]+$/;
const COMMIT = /^(?:[0-9a-f]{40}|[0-9a-f]{64})$/i;

/** A repository-relative path that names nothing outside it and no odd characters. */
export function safeAnnotationPath(path: string): string | null {
  const p = path.replace(/^\.\//, "");
  // eslint-disable-next-line no-control-regex
  if (!p || /[\\:\u0000-\u001f\u007f]/.test(p)) return null;
  if (p.split("/").some((s) => s === "" || s === "." || s === "..")) return null;
  return p;
}

const sources = new Map<string, Promise<string | null>>();
function sourceAt(cwd: string, sha: string, path: string): Promise<string | null> {
  const key = `${cwd}\u0000${sha}\u0000${path}`;
  let read = sources.get(key);
  if (!read) {
    read = gitCommitFileDiff(cwd, sha, path).then(
      (d) => (d.binary || d.tooLarge ? null : (d.current ?? null)),
      () => null,
    );
    sources.set(key, read);
  }
  return read;
}

function AnnotationCard({ annotation, cwd, repo, headOid }: { annotation: GithubCheckAnnotation; cwd: string; repo: string; headOid: string | null }) {
  const path = safeAnnotationPath(annotation.path);
  const line = Number.isInteger(annotation.line) && annotation.line > 0 ? annotation.line : 0;
  const commit = headOid && COMMIT.test(headOid) ? headOid : null;
  const [source, setSource] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    if (!path || !commit || !line || !cwd) return;
    let live = true;
    void sourceAt(cwd, commit, path).then((text) => live && setSource(text));
    return () => {
      live = false;
    };
  }, [cwd, commit, path, line]);
  const shownPath = annotation.path.replace(/^\.\//, "");
  const link = path && commit && SAFE_REPO.test(repo) ? `https://${GITHUB_HOST}/${repo}/blob/${commit}/${path.split("/").map(encodeURIComponent).join("/")}${line ? `#L${line}` : ""}` : null;
  const lines = source?.split(/\r?\n/) ?? null;
  const [first, ...others] = annotation.message.split("\n");
  return (
    <div className={`check-annotation check-annotation-${annotation.level === "failure" ? "failure" : "warning"}`}>
      <div className="check-annotation-head">
        <span>
          {shownPath}
          {line ? `:${line}` : ""}
        </span>
        {link && (
          <a href={link} target="_blank" rel="noreferrer noopener">
            View source at the checked commit
          </a>
        )}
      </div>
      {lines && line > 0 && (line > lines.length ? (
        <p className="inbox-muted">Source preview unavailable for this commit.</p>
      ) : (
        <pre className="check-source">
          {lines.slice(Math.max(0, line - 2), line + 1).map((text, i) => {
            const n = Math.max(1, line - 1) + i;
            return (
              <div key={n} className={n === line ? "check-source-hit" : undefined}>
                <span className="check-source-number">{n}</span> {text}
              </div>
            );
          })}
        </pre>
      ))}
      <p className="check-annotation-message">{first}</p>
      {others.length > 0 && <pre className="check-annotation-rest">{others.join("\n")}</pre>}
    </div>
  );
}
