// The panel of working agents at the bottom of the sidebar: shown from two
// cards, the first four and a toggle for the rest.

import { useEffect, useState } from "react";
import { harnessLabel } from "../../harness/types";
import { Loader, X } from "../../lib/icons";
import { projectName } from "../../lib/paths";
import { elapsedText, finishTimeText, PANEL_MIN_CARDS, PANEL_VISIBLE_CARDS, type AgentCard } from "../workingAgents";

export interface WorkingAgentsPanelProps {
  cards: readonly AgentCard[];
  onOpen(id: string, alt: boolean): void;
  onDismiss(id: string): void;
}

function stateText(c: AgentCard): string {
  return c.needsApproval ? "Need approval" : c.finished ? "Done" : c.activity;
}

export function WorkingAgentsPanel({ cards, onOpen, onDismiss }: WorkingAgentsPanelProps) {
  const [expanded, setExpanded] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const shown = cards.length >= PANEL_MIN_CARDS;
  const ticking = shown && cards.some((c) => !c.finished && c.startedAt !== null);
  useEffect(() => {
    if (!ticking) return;
    const t = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(t);
  }, [ticking]);
  if (!shown) return null;
  const list = expanded ? cards : cards.slice(0, PANEL_VISIBLE_CARDS);
  const more = cards.length - PANEL_VISIBLE_CARDS;
  return (
    <section className="working-agents" aria-label="Working agents" data-working-agents="">
      <div className="working-agents-head">
        <span className="working-agents-dot" aria-hidden />
        <span>Working</span>
        <span className="working-agents-count">{cards.length}</span>
        <span className="sr-only">{cards.length} working agents</span>
      </div>
      <div className={expanded ? "working-agents-list working-agents-list-open" : "working-agents-list"}>
        {list.map((c) => {
          const elapsed = c.finished ? c.durationMs : c.startedAt !== null ? now - c.startedAt : undefined;
          const when = c.finishedAt ? finishTimeText(c.finishedAt, now) : null;
          const tooltip = [c.title, projectName(c.cwd), stateText(c), when ? `Finished ${when}` : null, elapsed !== undefined ? elapsedText(elapsed) : null].filter(Boolean).join("\n");
          return (
            <div key={c.id} className="working-agent-card" data-working-card={c.id} data-state={c.needsApproval ? "approval" : c.finished ? "done" : "busy"} title={tooltip}>
              <button type="button" className="working-agent-open" onClick={(e) => onOpen(c.id, e.altKey)}>
                <span className="working-agent-title">{c.title}</span>
                <span className="working-agent-state">
                  {!c.needsApproval && !c.finished && <Loader size={11} className="session-spinner" aria-hidden />}
                  {stateText(c)}
                </span>
                <span className="working-agent-foot">
                  <span>{harnessLabel(c.harness)}</span>
                  <span>{projectName(c.cwd)}</span>
                  {when && <span>{when}</span>}
                  {elapsed !== undefined && <span>{elapsedText(elapsed)}</span>}
                </span>
              </button>
              <button type="button" className="working-agent-dismiss" title="Dismiss" aria-label={`Dismiss ${c.title} from Working`} onClick={() => onDismiss(c.id)}>
                <X size={11} />
              </button>
            </div>
          );
        })}
      </div>
      {more > 0 && (
        <button type="button" className="working-agents-toggle" onClick={() => setExpanded(!expanded)}>
          {expanded ? "Show less" : `${more} more`}
        </button>
      )}
    </section>
  );
}
