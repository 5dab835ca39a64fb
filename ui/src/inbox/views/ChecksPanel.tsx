// The Checks tab of a GitHub pull request: the headline and counts, the
// filter between what needs attention and all checks, the checks grouped by
// state, a check's job steps and annotations with a source preview, the
// progress of CI repairs, and the fix picker that starts one.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { capitalise, CHECK_STATES, checkState, checkStateLabel, ciRepairsSnapshot, countChecks, countsSummary, needsAttention, repairItemForCheck, repairItems, repairStateLabel, subscribeCiRepairs, type GithubCheck } from "../../github";
import type { ChecksView } from "../checksLoader";
import type { RepairPrompt } from "../ciRepair";
import { CheckRow } from "./CheckRow";
import { FixPicker, type RepairChat } from "./FixPicker";
import { RepairCard } from "./RepairCard";

export interface ChecksRepair {
  number: number;
  sessions: readonly RepairChat[];
  onOpenSession(id: string): void;
  /** Runs the prompt in the chosen chat, or a new one with null. */
  onStart(prompt: RepairPrompt, chatId: string | null): Promise<void>;
}

export interface ChecksPanelProps {
  view: ChecksView;
  cwd: string;
  repo: string;
  number: number;
  repair?: ChecksRepair;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function checksHeadline(checks: readonly GithubCheck[]): string {
  const c = countChecks(checks);
  if (c.fail) return `${plural(c.fail, "check needs", "checks need")} a fix`;
  if (c.pending) return `${plural(c.pending, "check is", "checks are")} running`;
  const attention = c.fail + c.pending + c.cancel + c.unknown;
  if (attention) return `${plural(attention, "check needs", "checks need")} attention`;
  if (c.pass) return "Checks passed";
  return "No checks ran";
}

export function ChecksPanel({ view, cwd, repo, number, repair }: ChecksPanelProps) {
  const records = useSyncExternalStore(subscribeCiRepairs, ciRepairsSnapshot);
  const checks = useMemo(() => [...(view.checks ?? [])].sort((a, b) => CHECK_STATES.indexOf(checkState(a.state)) - CHECK_STATES.indexOf(checkState(b.state))), [view.checks]);
  const counts = countChecks(checks);
  const attention = checks.filter((c) => needsAttention(c.state)).length;
  const [filter, setFilter] = useState<"attention" | "all" | null>(null);
  const shownFilter = filter ?? (attention > 0 ? "attention" : "all");
  const [showQuiet, setShowQuiet] = useState(false);
  const [picker, setPicker] = useState<GithubCheck[] | null>(null);
  const [revealed, setRevealed] = useState<GithubCheck | null>(null);
  const groups = useMemo(() => repairItems(records, { cwd, repo, number }, view), [records, cwd, repo, number, view]);
  const allItems = useMemo(() => [...groups.values()].flat(), [groups]);
  const failed = checks.filter((c) => checkState(c.state) === "fail");
  const blocked = view.refreshing || view.stale || !!view.error;

  // The picker stays open only while each of its checks still fails at the same commit.
  const pickerHead = useMemo(() => ({ head: view.headOid }), [picker]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!picker || view.loading || view.refreshing) return;
    if (view.headOid !== pickerHead.head || !stillFailing(picker, failed)) setPicker(null);
  }, [picker, view.checks, view.headOid, view.loading, view.refreshing, pickerHead, failed]);

  if (view.loading) return <div className="checks-panel" aria-busy="true"><span className="inbox-spinner" aria-label="Loading checks" /></div>;
  if (!view.checks?.length && view.error)
    return (
      <div className="checks-panel">
        <p className="inbox-detail-error" role="alert">{view.error}</p>
        <button type="button" aria-label="Retry loading checks" onClick={view.refresh}>Retry</button>
      </div>
    );

  const rest = countsSummary(counts, ["fail"]);
  const firstFailed = allItems.length === 0 ? failed[0] : undefined;
  const quiet = (s: string) => ["pass", "skipping"].includes(checkState(s));
  const listed = shownFilter === "attention" ? checks.filter((c) => !quiet(c.state)) : checks;
  const hiddenQuiet = shownFilter === "attention" ? checks.filter((c) => quiet(c.state)) : [];
  const visible = showQuiet ? [...listed, ...hiddenQuiet] : listed;
  const byState = CHECK_STATES.map((s) => ({ state: s, checks: visible.filter((c) => checkState(c.state) === s) })).filter((g) => g.checks.length);

  return (
    <div className="checks-panel">
      <div className="checks-headline">
        <div>
          <h3>{checksHeadline(checks)}</h3>
          {rest && <p className="inbox-muted">{capitalise(rest)}.</p>}
        </div>
        <div className="checks-buttons">
          {repair && failed.length > 0 && (
            <button type="button" disabled={blocked} onClick={() => setPicker(failed)}>
              Fix all failed <span className="checks-count">{failed.length}</span>
            </button>
          )}
          <button type="button" className={view.refreshing ? "spinning" : undefined} onClick={view.refresh}>
            Refresh checks
          </button>
        </div>
      </div>
      {[...groups.entries()].map(([sessionId, items]) => (
        <RepairCard
          key={sessionId}
          items={items}
          headOid={view.headOid}
          checks={checks}
          onOpenSession={repair ? () => repair.onOpenSession(sessionId) : undefined}
          onShowCheck={(c) => {
            setFilter("all");
            setRevealed(c);
          }}
        />
      ))}
      {view.stale && view.error && <p className="inbox-muted" role="status">Saved results may be out of date.</p>}
      {picker && repair && <FixPicker checks={picker} headOid={view.headOid ?? ""} repo={repo} number={number} cwd={cwd} blocked={blocked} sessions={repair.sessions} onStart={repair.onStart} onClose={() => setPicker(null)} />}
      <div className="checks-filter" role="radiogroup" aria-label="Checks shown">
        <button type="button" role="radio" aria-checked={shownFilter === "attention"} disabled={attention === 0} onClick={() => setFilter("attention")}>
          Needs attention <span className="checks-count">{attention}</span>
        </button>
        <button type="button" role="radio" aria-checked={shownFilter === "all"} onClick={() => setFilter("all")}>
          All checks <span className="checks-count">{checks.length}</span>
        </button>
        {counts.fail > 0 && <span className="inbox-muted">Failures first</span>}
      </div>
      {checks.length === 0 && <p className="inbox-muted">No checks reported</p>}
      {byState.map((g) => (
        <section key={g.state} className="checks-group" aria-label={capitalise(checkStateLabel(g.state))}>
          <h4>
            {capitalise(checkStateLabel(g.state))} <span className="checks-count">{g.checks.length}</span>
          </h4>
          {g.checks.map((c, i) => {
            const item = repairItemForCheck(allItems, c, view.headOid, checks);
            return (
              <CheckRow
                key={`${c.workflow}\u0000${c.name}\u0000${c.url ?? i}`}
                check={c}
                cwd={cwd}
                repo={repo}
                headOid={view.headOid}
                repairStatus={item ? repairStateLabel(item.state) : null}
                initiallyOpen={c === firstFailed || c === revealed}
                reveal={c === revealed}
                onFix={repair && checkState(c.state) === "fail" ? () => setPicker([c]) : undefined}
              />
            );
          })}
        </section>
      ))}
      {hiddenQuiet.length > 0 && (
        <button type="button" className="checks-quiet-toggle" aria-expanded={showQuiet} onClick={() => setShowQuiet((v) => !v)}>
          {countsSummary(countChecks(hiddenQuiet))}
        </button>
      )}
    </div>
  );
}

const idOf = (c: { workflow?: string | null; name: string; url?: string | null }) => `${c.workflow ?? ""}\u0000${c.name}\u0000${c.url ?? ""}`;

/** Every check the picker was opened for (duplicates counted) is still among the failed ones. */
export function stillFailing(wanted: readonly GithubCheck[], failed: readonly GithubCheck[]): boolean {
  const left = new Map<string, number>();
  for (const c of failed) left.set(idOf(c), (left.get(idOf(c)) ?? 0) + 1);
  for (const c of wanted) {
    const n = left.get(idOf(c)) ?? 0;
    if (n === 0) return false;
    left.set(idOf(c), n - 1);
  }
  return true;
}
