// The progress of the CI repairs of one chat: the most urgent state, one line
// per state, "Show check" for a single passed check, the chat, and the
// checks included with the pull request's latest commit.

import { checkKey, type GithubCheck } from "../../github";
import { REPAIR_URGENCY, repairStateLabel, repairStateSummary, type RepairItem, type RepairState } from "../../github";
import { CheckStateIcon } from "./CheckRow";

const CHECK_STATE_NAMES = new Set(["fail", "pending", "cancel", "unknown", "pass", "skipping"]);
const ICON_STATE: Partial<Record<RepairState, string>> = { repairing: "pending", waiting: "pending", refreshing: "pending", stale: "unknown", stopped: "cancel", interrupted: "unknown", "agent-error": "fail" };

/** One line per state present, most urgent first. */
export function repairStatusLines(items: readonly RepairItem[]): string[] {
  const states = REPAIR_URGENCY.filter((s) => items.some((i) => i.state === s));
  return states.map((s) => {
    const n = items.filter((i) => i.state === s).length;
    if (CHECK_STATE_NAMES.has(s)) return items.length === 1 ? repairStateLabel(s) : `${n} ${repairStateSummary(s)}`;
    return states.length === 1 ? repairStateSummary(s) : `${n} ${repairStateLabel(s).toLowerCase()}`;
  });
}

export function RepairCard({ items, headOid, checks, onOpenSession, onShowCheck }: { items: RepairItem[]; headOid: string | null; checks: readonly GithubCheck[]; onOpenSession?: () => void; onShowCheck(check: GithubCheck): void }) {
  const urgent = REPAIR_URGENCY.find((s) => items.some((i) => i.state === s)) ?? "unknown";
  const single = items.length === 1 ? items[0] : null;
  const matching = single ? checks.filter((c) => checkKey(c) === checkKey(single.check)) : [];
  return (
    <div className={`repair-card repair-card-${urgent}`} role="group" aria-label="CI repair">
      <div className="repair-card-head">
        <CheckStateIcon state={ICON_STATE[urgent] ?? urgent} />
        <div className="repair-card-text">
          <div className="repair-card-title" title={single ? `${single.check.workflow}: ${single.check.name}` : undefined}>
            {single ? single.check.name : `CI repair for ${items.length} ${items.length === 1 ? "check" : "checks"}`}
          </div>
          {repairStatusLines(items).map((line) => (
            <div key={line} className="repair-card-status">{line}</div>
          ))}
        </div>
        {single?.state === "pass" && matching.length === 1 && (
          <button type="button" onClick={() => onShowCheck(matching[0])}>
            Show check
          </button>
        )}
        {onOpenSession && (
          <button type="button" onClick={onOpenSession}>
            Open conversation
          </button>
        )}
      </div>
      <details className="repair-card-included">
        <summary>Included checks</summary>
        <div className="repair-card-chips">
          {items.map((i, n) => (
            <span key={n} className="inbox-label">{i.check.name}</span>
          ))}
        </div>
        <p className="inbox-muted">
          Latest PR commit: {headOid ? headOid.slice(0, 7) : "Unavailable"}. Results appear in the checks below.
        </p>
      </details>
    </div>
  );
}
