// The cards a turn shows under its answer: the sessions an orvo started
// (each with its state, opening it beside the chat) and the documents and
// visuals an agent saved as artifacts.

import { harnessLabel } from "../harness/types";
import { projectName } from "../lib/paths";
import type { LaunchedSessionInfo, LaunchedSessionState } from "../workspace";
import { Check, CircleAlert, CircleX, File, Image, LoaderCircle, PenLine, Square } from "../lib/icons";

/** The agent tool's mark: its initial in a small badge, its name as the tooltip. */
export function HarnessMark({ harness }: { harness: string }) {
  return (
    <span className="session-harness-mark shrink-0" title={harnessLabel(harness)} aria-hidden>
      {harness.slice(0, 1).toUpperCase()}
    </span>
  );
}

export const LAUNCHED_STATE_LABELS: Record<LaunchedSessionState, string> = {
  working: "Working",
  input: "Needs input",
  draft: "Draft",
  failed: "Failed",
  stopped: "Stopped",
  done: "Done",
};

function StateIcon({ state }: { state: LaunchedSessionState }) {
  const props = { size: 12, "aria-hidden": true, className: "shrink-0" } as const;
  if (state === "working") return <LoaderCircle {...props} className="shrink-0 animate-spin opacity-70" />;
  if (state === "input") return <CircleAlert {...props} className="shrink-0 text-amber-400" />;
  if (state === "draft") return <PenLine {...props} className="shrink-0 opacity-60" />;
  if (state === "failed") return <CircleX {...props} className="shrink-0 text-red-400" />;
  if (state === "stopped") return <Square {...props} className="shrink-0 opacity-60" />;
  return <Check {...props} className="shrink-0 text-emerald-400" />;
}

export function LaunchedSessionCard({ session, open, onOpen }: { session: LaunchedSessionInfo; open?: boolean; onOpen?: (sessionId: string) => void }) {
  const label = LAUNCHED_STATE_LABELS[session.state];
  const folder = projectName(session.cwd);
  return (
    <button
      type="button"
      className="flex w-full min-w-0 max-w-[26rem] items-center gap-2 rounded-lg border border-edge px-2.5 py-1.5 text-left text-[12px] hover:bg-white/5 aria-pressed:bg-white/10 disabled:opacity-60"
      data-launched-session={session.sessionId}
      data-state={session.state}
      aria-label={`Open session ${session.title}, ${label.toLowerCase()}`}
      aria-pressed={!!open}
      title={label}
      disabled={!onOpen}
      onClick={() => onOpen?.(session.sessionId)}
    >
      <StateIcon state={session.state} />
      <span className="min-w-[3rem] flex-1 truncate">{session.title}</span>
      <span className="flex min-w-0 max-w-[50%] shrink items-center gap-1 rounded bg-white/5 px-1.5 py-0.5 text-[11px] opacity-80" title={session.cwd}>
        <HarnessMark harness={session.harness} />
        <span className="min-w-0 truncate">{folder}</span>
      </span>
    </button>
  );
}

export function LaunchedSessionCards({ sessions, openSessionId, onOpen }: { sessions: readonly LaunchedSessionInfo[]; openSessionId?: string; onOpen?: (sessionId: string) => void }) {
  if (!sessions.length) return null;
  return (
    <div className="flex flex-col gap-1.5 py-1" data-launched-sessions>
      {sessions.map((s) => (
        <LaunchedSessionCard key={s.sessionId} session={s} open={s.sessionId === openSessionId} onOpen={onOpen} />
      ))}
    </div>
  );
}

/** An artifact named by a block: a Markdown document or a self-contained HTML page. */
export interface ArtifactCardData {
  id: string;
  kind: "document" | "html";
  title: string;
  summary?: string;
}

/** "Document" or "Visual". */
export const artifactKindName = (kind: ArtifactCardData["kind"]): string => (kind === "html" ? "Visual" : "Document");

export function ArtifactCard({ card, onOpen }: { card: ArtifactCardData; onOpen?: (card: ArtifactCardData) => void }) {
  const kind = artifactKindName(card.kind).toLowerCase();
  const Icon = card.kind === "html" ? Image : File;
  return (
    <button
      type="button"
      className="flex w-full min-w-0 max-w-[26rem] items-center gap-2 rounded-lg border border-edge px-2.5 py-1.5 text-left text-[12px] hover:bg-white/5 disabled:cursor-default disabled:opacity-70"
      data-artifact-card={card.id}
      aria-label={`Open ${kind} ${card.title}`}
      title={`Open ${kind}`}
      disabled={!onOpen}
      onClick={() => onOpen?.(card)}
    >
      <Icon size={13} aria-hidden className="shrink-0 opacity-70" />
      <span className="min-w-0 flex-1 truncate">{card.title}</span>
    </button>
  );
}

const isCard = (c: unknown): c is ArtifactCardData => {
  const o = c as Partial<ArtifactCardData> | null;
  return !!o && typeof o === "object" && typeof o.id === "string" && o.id !== "" && (o.kind === "document" || o.kind === "html") && typeof o.title === "string" && o.title.trim() !== "";
};

/**
 * The distinct artifact cards of blocks, one per artifact id: a later card of
 * the same artifact gives its data but keeps the first one's place.
 */
export function collectArtifactCards(blocks: readonly Record<string, unknown>[]): ArtifactCardData[] {
  const at = new Map<string, number>();
  const out: ArtifactCardData[] = [];
  for (const b of blocks) {
    if (!Array.isArray(b.artifactCards)) continue;
    for (const c of b.artifactCards) {
      if (!isCard(c)) continue;
      const i = at.get(c.id);
      if (i === undefined) {
        at.set(c.id, out.length);
        out.push(c);
      } else out[i] = c;
    }
  }
  return out;
}

export function ArtifactResults({ cards, onOpen }: { cards: readonly ArtifactCardData[]; onOpen?: (card: ArtifactCardData) => void }) {
  if (!cards.length) return null;
  return (
    <div className="flex flex-col gap-1.5 py-1" data-artifact-results>
      {cards.map((c) => (
        <ArtifactCard key={c.id} card={c} onOpen={onOpen} />
      ))}
    </div>
  );
}
