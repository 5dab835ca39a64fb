// The sections of a pull request's detail: the tab list (Summary, Code and,
// for GitHub, Checks with its overall state), the Code tab's diff in the git
// viewer with the "Hunks" / "Full file" switch, and the Checks tab.

import { useEffect, useMemo, useState } from "react";
import { DiffReviewView } from "../../git";
import { getGithubPrDiff, overallChecks, peekGithubPrDiff, type TrackerDiff } from "../../github";
import { gitlabFetchDiff, loadAzureDevOpsDiff } from "../../trackers";
import { currentSessionHost, onSessionHostChange } from "../../workspace";
import type { InboxItem } from "../aggregate";
import { useChecksLoader } from "../checksLoader";
import { openChat, repairSessionsFor, runCiRepair } from "../ciRepair";
import { pullRequestDiffFiles } from "../patch";
import { ChecksPanel } from "./ChecksPanel";
import { CheckStateIcon } from "./CheckRow";

export type DetailTab = "summary" | "code" | "checks";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Only GitHub pull requests offer the whole files around their changes. */
export const inboxShowsFullFileDiff = (item: InboxItem) => item.provider === "github" && item.kind === "pr";

/** The pull request's diff; a GitHub one kept younger than `maxAgeMs` is reused (none: read again). */
export function readDiff(item: InboxItem, cwd: string, full: boolean, maxAgeMs?: number): Promise<TrackerDiff> {
  if (item.provider === "github") return getGithubPrDiff(item.projectPath || cwd, item.repo, item.number, full, maxAgeMs);
  if (item.provider === "gitlab") return gitlabFetchDiff(item.repo, item.number);
  if (item.provider === "azuredevops") return loadAzureDevOpsDiff(item.repo, item.number);
  return Promise.reject(new Error("Unknown inbox item"));
}

function useSessions() {
  const [, bump] = useState(0);
  useEffect(() => {
    let off: (() => void) | undefined;
    const follow = () => {
      off?.();
      off = currentSessionHost()?.subscribe(() => bump((n) => n + 1));
    };
    follow();
    const unbind = onSessionHostChange(follow);
    return () => {
      off?.();
      unbind();
    };
  }, []);
  return currentSessionHost()?.sessions() ?? [];
}

export interface DiffState {
  value: TrackerDiff | null;
  error: string | null;
  loading: boolean;
}

const keptDiff = (item: InboxItem, full: boolean) => (item.provider === "github" ? peekGithubPrDiff(item.repo, item.number, full) : null);

/** The pull request's diff while `enabled`: first the one an earlier read kept, the last answer kept while the next loads
 *  (an error shows only when there is none), an older load's answer dropped. */
export function usePullRequestDiff(item: InboxItem, cwd: string, full: boolean, enabled: boolean, revision: number, maxAgeMs?: number): DiffState {
  const [diff, setDiff] = useState<DiffState>(() => {
    const kept = keptDiff(item, full);
    return { value: kept, error: null, loading: enabled && !kept };
  });
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    setDiff((d) => ({ value: keptDiff(item, full) ?? d.value, loading: true, error: null }));
    readDiff(item, cwd, full, maxAgeMs).then(
      (value) => live && setDiff({ value, error: null, loading: false }),
      (e) => live && setDiff((d) => ({ value: d.value, error: d.value ? null : messageOf(e), loading: false })),
    );
    return () => {
      live = false;
    };
  }, [item.provider, item.repo, item.number, item.projectPath, cwd, full, revision, enabled, maxAgeMs]); // eslint-disable-line react-hooks/exhaustive-deps
  return diff;
}

export interface PullRequestTabsProps {
  item: InboxItem;
  cwd: string;
  tab: DetailTab;
  onTab(tab: DetailTab): void;
  revision?: number;
  visible?: boolean;
  /** Panel mode: the Code tab shows the number of changed files. */
  panel?: boolean;
  diff: DiffState;
  full: boolean;
  onFull(full: boolean): void;
  /** The file the Code tab scrolls to (chosen in the changed-files glance). */
  focusPath?: string | null;
  onOpenSession?: (id: string) => void;
}

export function PullRequestTabs({ item, cwd, tab, onTab, revision = 0, visible = true, panel = false, diff, full, onFull, focusPath = null, onOpenSession = openChat }: PullRequestTabsProps) {
  const github = item.provider === "github";
  const folder = item.projectPath || cwd;
  const checks = useChecksLoader({ cwd: folder, repo: item.repo, number: item.number, enabled: github, open: String(item.state).toLowerCase() === "open", poll: visible && tab === "checks", revision });
  const overall = overallChecks(checks);
  const sessions = useSessions();
  const repairable = github && !!item.projectPath;
  const offered = useMemo(() => (repairable ? repairSessionsFor(item, sessions) : []), [repairable, item, sessions]);
  const tabs: { id: DetailTab; label: string }[] = [{ id: "summary", label: "Summary" }, { id: "code", label: "Code" }, ...(github ? [{ id: "checks" as const, label: "Checks" }] : [])];
  return (
    <>
      <div className="inbox-tabs" role="tablist" aria-label={item.provider === "gitlab" ? "Merge request sections" : "Pull request sections"}>
        {tabs.map((t) => (
          <button key={t.id} type="button" role="tab" aria-selected={tab === t.id} onClick={() => onTab(t.id)}>
            {t.id === "checks" ? (
              <span aria-label={`Checks: ${overall.description}`} title={`Checks: ${overall.description}`}>
                {overall.kind !== "loading" && overall.kind !== "error" && overall.kind !== "neutral" && <CheckStateIcon state={overall.kind} />} Checks
                {overall.kind === "fail" && <span className="checks-count">{overall.failed}</span>}
              </span>
            ) : t.id === "code" && panel && diff.value ? (
              <>
                Code <span className="checks-count">{diff.value.files.length}</span>
              </>
            ) : (
              t.label
            )}
          </button>
        ))}
      </div>
      {tab === "code" && <CodeTab item={item} diff={diff} full={full} onFull={onFull} focusPath={focusPath} />}
      {tab === "checks" && github && (
        <ChecksPanel
          view={checks}
          cwd={folder}
          repo={item.repo}
          number={item.number}
          repair={repairable ? { number: item.number, sessions: offered, onOpenSession, onStart: (prompt, chat) => runCiRepair(item, prompt, chat) } : undefined}
        />
      )}
    </>
  );
}

function CodeTab({ item, diff, full, onFull, focusPath }: { item: InboxItem; diff: DiffState; full: boolean; onFull(full: boolean): void; focusPath: string | null }) {
  const files = useMemo(() => (diff.value ? pullRequestDiffFiles(diff.value, full) : []), [diff.value, full]);
  return (
    <div className="inbox-code">
      {inboxShowsFullFileDiff(item) && (
        <div className="inbox-diff-context" role="radiogroup" aria-label="Diff context">
          <button type="button" role="radio" aria-checked={!full} onClick={() => onFull(false)}>Hunks</button>
          <button type="button" role="radio" aria-checked={full} onClick={() => onFull(true)}>Full file</button>
        </div>
      )}
      {diff.loading && !diff.value && <span className="inbox-spinner" aria-label="Loading changes" />}
      {diff.error && <p className="inbox-detail-error" role="alert">{diff.error}</p>}
      {diff.value && files.length === 0 && <p className="inbox-muted">No file changes</p>}
      {diff.value && files.length > 0 && (
        <DiffReviewView files={files} truncated={diff.value.truncated} totals={{ additions: diff.value.additions, deletions: diff.value.deletions }} fileLayout="cards" initialExpansion="first" focusPath={focusPath} />
      )}
    </div>
  );
}
