// The side bar's GitHub tab: the folder's repository and "Refresh" in the
// header, its open pull requests and issues under a filter, and the states
// before them (remote folder, checking, not connected, no repository,
// failed load).

import { useEffect, useMemo, useRef, useState } from "react";
import { githubCliStatus, githubRepoForFolder, listGithubWorkItems } from "../../github";
import { CircleDot, GitPullRequest, GitPullRequestDraft, RefreshCw } from "../../lib/icons";
import { relativeTime } from "../../sidebar";
import "../inbox.css";
import { createGithubTabLoader, filterGithubTabItems, githubTabBusy, githubTabTitle, type GithubTabFilter, type GithubTabState } from "../sidebarTab";

export interface GithubSidebarTabProps {
  cwd: string;
  /** The folder is on another machine. */
  remote: boolean;
  onOpenItem(item: { kind: string; repo: string; number: number; url: string }): void;
  onOpenInbox(): void;
}

const deps = {
  status: githubCliStatus,
  repo: githubRepoForFolder,
  list: (cwd: string, repo: string, kind: "pr" | "issue") => listGithubWorkItems(cwd, repo, { kind, assignedToMe: false, state: "open", search: "" }),
};

const FILTERS: ReadonlyArray<{ id: GithubTabFilter; label: string }> = [
  { id: "all", label: "All" },
  { id: "pr", label: "Pull requests" },
  { id: "issue", label: "Issues" },
];

function Placeholders() {
  return (
    <div className="github-tab-placeholders" role="status" aria-label="Loading GitHub items">
      {[0, 1, 2, 3].map((i) => (
        <div key={i} className="github-tab-placeholder" />
      ))}
    </div>
  );
}

export function GithubSidebarTab({ cwd, remote, onOpenItem, onOpenInbox }: GithubSidebarTabProps) {
  const [state, setState] = useState<GithubTabState>({ status: "checking" });
  const [filter, setFilter] = useState<GithubTabFilter>("all");
  const loader = useMemo(() => createGithubTabLoader(deps, setState), []);
  const latest = useRef({ cwd, remote });
  latest.current = { cwd, remote };
  useEffect(() => void loader.load(cwd, remote), [loader, cwd, remote]);
  const reload = () => void loader.load(latest.current.cwd, latest.current.remote, true);
  const busy = githubTabBusy(state);
  const now = Date.now();

  const body = () => {
    switch (state.status) {
      case "remote":
        return <div className="github-tab-note">GitHub isn't available for remote projects.</div>;
      case "checking":
      case "loading":
        return <Placeholders />;
      case "disconnected":
        return (
          <div className="github-tab-note">
            <p>Connect GitHub to see pull requests and issues.</p>
            <button type="button" className="github-tab-button" onClick={onOpenInbox}>
              Open Inbox
            </button>
          </div>
        );
      case "no-repo":
        return <div className="github-tab-note">This folder isn't a GitHub repository.</div>;
      case "error":
        return (
          <div className="github-tab-note" role="alert">
            <p>Couldn't load GitHub items.</p>
            <button type="button" className="github-tab-button" disabled={state.retrying} onClick={reload}>
              {state.retrying ? "Trying again…" : "Try again"}
            </button>
          </div>
        );
      case "ready": {
        const rows = filterGithubTabItems(state.items, filter);
        return (
          <>
            {state.stale && (
              <div className="github-tab-stale" role="alert">
                <span>Couldn't refresh.</span>
                <button type="button" className="github-tab-button" disabled={state.refreshing} onClick={reload}>
                  {state.refreshing ? "Trying again…" : "Try again"}
                </button>
              </div>
            )}
            <div className="github-tab-filter" role="tablist" aria-label="Show">
              {FILTERS.map((f) => (
                <button key={f.id} type="button" role="tab" aria-selected={filter === f.id} className="github-tab-filter-button" onClick={() => setFilter(f.id)}>
                  {f.label}
                </button>
              ))}
            </div>
            {rows.length === 0 ? (
              <div className="github-tab-note">{"Nothing open in " + state.repo + "."}</div>
            ) : (
              <ul className="github-tab-rows" aria-label="Open items">
                {rows.map((item) => {
                  const Icon = item.kind === "pr" ? (item.draft ? GitPullRequestDraft : GitPullRequest) : CircleDot;
                  return (
                    <li key={`${item.kind}:${item.number}`}>
                      <button
                        type="button"
                        className="github-tab-row"
                        data-github-item={`${item.kind}:${item.number}`}
                        title={item.title}
                        onClick={() => onOpenItem({ kind: item.kind, repo: item.repo || state.repo, number: item.number, url: item.url })}
                      >
                        <Icon size={13} aria-label={item.kind === "pr" ? "Pull request" : "Issue"} className={item.kind === "pr" ? "github-tab-pr" : "github-tab-issue"} />
                        <span className="github-tab-number">#{item.number}</span>
                        <span className="github-tab-title">{item.title}</span>
                        {item.draft && <span className="github-tab-draft">Draft</span>}
                        <span className="github-tab-time">{relativeTime(Date.parse(item.updatedAt) || undefined, now)}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </>
        );
      }
    }
  };

  return (
    <section className="github-tab" aria-label="GitHub" data-github-tab={state.status}>
      <header className="github-tab-header">
        <span className="github-tab-repo" title={githubTabTitle(state)}>
          {githubTabTitle(state)}
        </span>
        <button type="button" className="github-tab-refresh" aria-label="Refresh" title="Refresh" disabled={busy || state.status === "remote"} onClick={reload}>
          <RefreshCw size={13} aria-hidden className={busy ? "spin" : undefined} />
        </button>
      </header>
      <div className="github-tab-body">{body()}</div>
    </section>
  );
}
