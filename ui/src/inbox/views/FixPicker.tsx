// "Fix checks with AI": the chat a repair runs in (a new project chat or one
// of the folder's chats, searched and chosen by keys), and "Start fix", which
// gathers each check's job details three at a time and builds the prompt.

import { useEffect, useRef, useState } from "react";
import { checkJobId, loadCheckDetails, type GithubCheck, type GithubCheckDetails } from "../../github";
import { ciRepairPrompt, type CiCheckEvidence } from "../../transcript/turnPrompts";
import type { RepairPrompt } from "../ciRepair";

export interface RepairChat {
  id: string;
  title: string;
}

export const NO_DETAILS_NOTICE = "Job details unavailable. Inspect the check URL for logs.";
export const WAIT_FOR_CHECKS = "Wait for the latest checks before starting a fix.";
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Each check with its job details, read three at a time in order; a check without job id has none. */
export async function gatherEvidence(checks: readonly GithubCheck[], cwd: string, repo: string, stopped: () => boolean = () => false): Promise<CiCheckEvidence[]> {
  const evidence: CiCheckEvidence[] = checks.map((c) => ({ name: c.name, workflow: c.workflow, url: c.url ?? null }));
  let next = 0;
  const worker = async () => {
    while (next < checks.length && !stopped()) {
      const i = next++;
      const jobId = checkJobId(checks[i].url, repo);
      if (!jobId) continue;
      let d: GithubCheckDetails;
      try {
        d = await loadCheckDetails(cwd, repo, jobId);
      } catch {
        evidence[i].notice = NO_DETAILS_NOTICE;
        continue;
      }
      evidence[i].failedSteps = d.steps.filter((s) => s.state === "fail").map((s) => s.name);
      evidence[i].annotations = d.annotations.map((a) => ({ path: a.path, line: a.line, message: a.message, level: a.level }));
      if (d.notice) evidence[i].notice = d.notice;
    }
  };
  await Promise.all([worker(), worker(), worker()]);
  return evidence;
}

export function FixPicker({ checks, headOid, repo, number, cwd, blocked, sessions, onStart, onClose }: {
  checks: GithubCheck[];
  headOid: string;
  repo: string;
  number: number;
  cwd: string;
  blocked: boolean;
  sessions: readonly RepairChat[];
  onStart(prompt: RepairPrompt, chatId: string | null): Promise<void>;
  onClose(): void;
}) {
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState(0);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const closed = useRef(false);
  useEffect(
    () => () => {
      closed.current = true;
    },
    [],
  );
  const query = search.trim().toLowerCase();
  const entries: { id: string | null; title: string }[] = [{ id: null, title: "New project chat" }, ...sessions.filter((s) => (s.title || "Untitled chat").toLowerCase().includes(query)).map((s) => ({ id: s.id, title: s.title || "Untitled chat" }))];
  const index = Math.min(chosen, entries.length - 1);

  async function start() {
    if (blocked || working) return;
    setWorking(true);
    setError(null);
    try {
      const evidence = await gatherEvidence(checks, cwd, repo, () => closed.current);
      if (closed.current) return;
      await onStart(ciRepairPrompt({ repo, number, headOid, evidence }), entries[index].id);
      onClose();
    } catch (e) {
      if (!closed.current) setError(messageOf(e));
    } finally {
      if (!closed.current) setWorking(false);
    }
  }

  return (
    <div className="fix-picker" role="dialog" aria-label="Fix checks with AI" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <div className="fix-picker-head">
        <strong>Fix with AI</strong>
        <div className="inbox-muted">
          {checks.length === 1 ? checks[0].name : `${checks.length} failed checks`} · PR #{number}
        </div>
      </div>
      <input
        type="search"
        placeholder="Search chats..."
        aria-label="Search chats"
        value={search}
        autoFocus
        onChange={(e) => {
          setSearch(e.target.value);
          setChosen(0);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") (e.preventDefault(), setChosen((i) => Math.min(entries.length - 1, i + 1)));
          else if (e.key === "ArrowUp") (e.preventDefault(), setChosen((i) => Math.max(0, i - 1)));
          else if (e.key === "Enter") (e.preventDefault(), void start());
        }}
      />
      <ul className="fix-picker-list" role="listbox" aria-label="Chats">
        {entries.map((entry, i) => (
          <li key={entry.id ?? "new"} role="option" aria-selected={i === index} onClick={() => setChosen(i)}>
            {entry.title}
          </li>
        ))}
      </ul>
      {entries.length === 1 && query && <p className="inbox-muted">No matching chats</p>}
      {blocked && <p className="inbox-muted" role="status">{WAIT_FOR_CHECKS}</p>}
      {error && <p className="inbox-detail-error" role="alert">{error}</p>}
      <div className="fix-picker-foot">
        <span className="fix-picker-chat">{entries[index].title}</span>
        <span className="inbox-muted">CI details included</span>
        <button type="button" disabled={blocked || working} onClick={() => void start()}>
          {working ? "Preparing..." : "Start fix"}
        </button>
      </div>
    </div>
  );
}
