// The footer of a finished turn: the pickers that take the work to another
// agent, the turn's own actions, its metrics, how long it ran and when it
// finished, and copying or saving its answer.

import { useEffect, useRef, useState } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { Activity, Bookmark, Bot, Chatting, Copy, CornerDownRight, GitBranch, MessageMultiple, MessageSquarePlus, StickyNote } from "../lib/icons";
import { Popover } from "../lib/popover";
import { useFlag } from "./markdown/flags";
import { AgentModelPicker, PICKER_VARIANTS, type AgentPick } from "./pickers/AgentModelPicker";
import { ContinuePanel, type ContinuePanelProps } from "./pickers/ContinuePanel";
import type { ContinueChoice } from "../turns";
import { formatDuration, turnCopyText, type Turn } from "./turns";

type Block = TranscriptBlock;

/** The host's footer callbacks; a control shows only when its callback is given. */
export interface FooterActions {
  onSecondOpinion?: (turnId: string, pick: AgentPick, blocks: Block[]) => void;
  onHandoff?: (pick: AgentPick, turnId: string) => void;
  onContinue?: (turnId: string, choice: ContinueChoice) => void;
  continueProjectCwd?: string;
  continueEstimate?: ContinuePanelProps["estimate"];
  continueAccounts?: ContinuePanelProps["accounts"];
  operatorOn?: boolean;
  onBranch?: (turnId: string) => void;
  onSidechat?: (turnId: string) => void;
  onBookmarkTurn?: (turnId: string) => void;
  bookmarkedBlockIds?: ReadonlySet<string>;
  onSaveNote?: (text: string, blockId: string) => Promise<void> | void;
  onAddToSessionManager?: (text: string) => Promise<void> | void;
  hideTurnMetrics?: boolean;
  /** The orvo's name: the footer is labelled by it rather than by the model. */
  agentName?: string;
  /** The session's agent tool and model, for turns that name none. */
  harness?: string;
  model?: string;
}

const compact = (n: number) => (n >= 1000 ? new Intl.NumberFormat("en", { notation: "compact", maximumFractionDigits: 1 }).format(n) : String(Math.round(n)));

/** The metrics badge's summary and detail, or nothing when the turn has none. */
export function metricsText(m: Record<string, number> | undefined, elapsedMs?: number): { summary: string; detail: string } | null {
  if (!m) return null;
  const n = (k: string) => (typeof m[k] === "number" && m[k] > 0 ? m[k] : 0);
  const hit = typeof m.cacheHitPercent === "number" ? m.cacheHitPercent : undefined;
  if (hit === undefined && !n("inputTokens") && !n("outputTokens") && !n("cacheReadTokens") && !n("cacheWriteTokens")) return null;
  const parts: string[] = [];
  if (hit !== undefined) parts.push(`Cache hit ${Math.round(hit)}%`);
  if (n("outputTokens") && elapsedMs && elapsedMs > 0) parts.push(`Output ${compact(n("outputTokens") / (elapsedMs / 1000))} tok/s`);
  const detail = [`${compact(n("inputTokens"))} input`, `${compact(n("outputTokens"))} output`, `${compact(n("cacheReadTokens"))} cached`].join(" · ");
  return { summary: parts.join(" · ") || "Turn tokens", detail };
}

function MetricsBadge({ text }: { text: { summary: string; detail: string } }) {
  const ref = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button ref={ref} type="button" className="rounded px-1 hover:bg-white/5" aria-label={`Turn metrics: ${text.summary}. ${text.detail}`} onPointerEnter={() => setOpen(true)} onPointerLeave={() => setOpen(false)} onFocus={() => setOpen(true)} onBlur={() => setOpen(false)} data-turn-metrics>
        {text.summary}
      </button>
      {open && (
        <Popover anchor={ref} side="top" align="center" onDismiss={() => setOpen(false)}>
          <div className="px-2 py-1 text-[11px]">
            <div>{text.summary}</div>
            <div className="opacity-60">{text.detail}</div>
          </div>
        </Popover>
      )}
    </>
  );
}

function useFlash() {
  const [status, setStatus] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [
    status,
    async (run: () => Promise<unknown> | unknown, ok: string, failed: string) => {
      try {
        await run();
        setStatus(ok);
      } catch (e) {
        setStatus(`${failed} ${e instanceof Error ? e.message : String(e)}`);
      }
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setStatus(null), 2000);
    },
  ] as const;
}

const iconButton = "rounded p-1 opacity-70 hover:bg-white/5 hover:opacity-100";

export function dayLabel(date: Date, now = new Date()): string {
  const day = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const diff = Math.round((day(now) - day(date)) / 86_400_000);
  if (diff === 0) return "Today";
  if (diff === 1) return "Yesterday";
  const opts: Intl.DateTimeFormatOptions = { weekday: "short", month: "short", day: "numeric" };
  if (date.getFullYear() !== now.getFullYear()) opts.year = "numeric";
  return date.toLocaleDateString(undefined, opts);
}

/** The orvo chat's side-panel toggles of a turn, and whether its status line already tells how long it ran. */
export interface OrvoFooterParts {
  work?: { shown: boolean; toggle: () => void };
  sessions?: { shown: boolean; count: number; toggle: () => void };
  durationShown?: boolean;
  /** The turn's duration over all its prompts. */
  durationMs?: number;
}

export function TurnFooter({ turn, prompt, actions: a, orvo }: { turn: Turn; prompt?: Block; actions: FooterActions; orvo?: OrvoFooterParts }) {
  const [status, flash] = useFlash();
  const continueMode = useFlag("continueMode");
  const durationMs = orvo?.durationMs ?? prompt?.durationMs;
  const duration = typeof durationMs === "number" ? formatDuration(durationMs) : "";
  const model = prompt?.turnModel ? [prompt.turnModel.name, prompt.turnModel.settings?.effort].filter(Boolean).join(" · ") : "";
  const finishedAt = prompt && typeof prompt.startedAt === "number" && typeof prompt.durationMs === "number" ? new Date(prompt.startedAt + prompt.durationMs) : null;
  const time = finishedAt ? `${dayLabel(finishedAt)}, ${finishedAt.toLocaleTimeString([], { hour: "numeric", minute: "2-digit" })}` : "";
  const label = [a.agentName || model, duration && `Ran for ${duration}`, time && `finished ${time}`].filter(Boolean).join(", ") || "Response finished";
  const from = prompt?.turnModel?.harness || a.harness;
  const fromModel = prompt?.turnModel?.id || a.model;
  const fromSettings = prompt?.turnModel?.settings;
  const metrics = a.hideTurnMetrics ? null : metricsText(turn.blocks.find((b) => b.turnMetrics)?.turnMetrics, prompt?.durationMs);
  const bookmarked = !!a.bookmarkedBlockIds && turn.blocks.some((b) => a.bookmarkedBlockIds!.has(b.id));
  const text = turnCopyText(turn);
  const lastAnswer = [...turn.blocks].reverse().find((b) => b.role === "assistant");
  return (
    <div role="group" aria-label={label} data-turn-actions className={`flex items-center gap-1 whitespace-nowrap pt-1 text-[11px] opacity-60 hover:opacity-100 ${orvo ? "turn-actions-hover right-0 overflow-hidden" : "flex-wrap"}`}>
      {from && a.onHandoff && <AgentModelPicker {...PICKER_VARIANTS.handoff} icon={<CornerDownRight size={13} />} from={from} fromModel={fromModel} fromSettings={fromSettings} onPick={(pick) => a.onHandoff!(pick, turn.id)} triggerClassName={iconButton} />}
      {from && a.onContinue && continueMode && (
        <ContinuePanel from={from} fromModel={fromModel} projectCwd={a.continueProjectCwd ?? ""} operatorOn={a.operatorOn} estimate={a.continueEstimate} accounts={a.continueAccounts} onContinue={(choice) => a.onContinue!(turn.id, choice)} />
      )}
      {from && a.onSecondOpinion && (
        <AgentModelPicker {...PICKER_VARIANTS.secondOpinion} icon={<Bot size={13} />} from={from} fromModel={fromModel} fromSettings={fromSettings} includeCurrent excludeFromModel onPick={(pick) => a.onSecondOpinion!(turn.id, pick, turn.blocks)} triggerClassName={iconButton} />
      )}
      {a.onBranch && (
        <button type="button" className={iconButton} aria-label="Branch from here" title="Fork chat — open this thread up to this turn in a new chat" onClick={() => a.onBranch!(turn.id)}>
          <GitBranch size={13} />
        </button>
      )}
      {a.onSidechat && (
        <button type="button" className={iconButton} aria-label="Ask in sidechat" title="Ask in sidechat — opens beside this chat, nothing is sent until you ask" onClick={() => a.onSidechat!(turn.id)}>
          <Chatting size={13} />
        </button>
      )}
      {a.onBookmarkTurn && (
        <button type="button" className={iconButton} aria-pressed={bookmarked} aria-label={bookmarked ? "Bookmarked — edit it in the Session overview" : "Bookmark this turn in the Session overview"} title={bookmarked ? "Bookmarked — edit it in the Session overview" : "Bookmark this turn in the Session overview"} onClick={() => a.onBookmarkTurn!(turn.id)}>
          <Bookmark size={13} className={bookmarked ? "fill-current" : ""} />
        </button>
      )}
      {orvo?.work && (
        <button type="button" className={iconButton} aria-pressed={orvo.work.shown} aria-label={orvo.work.shown ? "Hide activity" : "Show activity"} title={orvo.work.shown ? "Hide activity" : "Show activity"} onClick={orvo.work.toggle} data-show-activity>
          <Activity size={13} />
        </button>
      )}
      {orvo?.sessions && (
        <button type="button" className={iconButton} aria-pressed={orvo.sessions.shown} aria-label={orvo.sessions.shown ? "Hide sessions" : "Show sessions"} title={`${orvo.sessions.shown ? "Hide" : "Show"} sessions (${orvo.sessions.count})`} onClick={orvo.sessions.toggle} data-show-sessions>
          <MessageMultiple size={13} />
        </button>
      )}
      {metrics && <MetricsBadge text={metrics} />}
      {model && <span className="px-1">{model}</span>}
      {duration && !orvo?.durationShown && <span className="px-1">Ran for {duration}</span>}
      {time && <span className="px-1" title={finishedAt!.toLocaleString()}>{time}</span>}
      <span className="flex-1" />
      {status && <span role="status" className="px-1">{status}</span>}
      {a.onSaveNote && lastAnswer && (
        <button type="button" className={iconButton} aria-label="Save as note" title="Save as note" onClick={() => flash(() => a.onSaveNote!(text, lastAnswer.id), "Saved to Notes", "Could not save note.")}>
          <StickyNote size={13} />
        </button>
      )}
      {a.onAddToSessionManager && (
        <button type="button" className={iconButton} aria-label="Add Draft to Sessions" title="Add Draft to Sessions" onClick={() => flash(() => a.onAddToSessionManager!(text), "Added as a draft", "Could not add the draft.")}>
          <MessageSquarePlus size={13} />
        </button>
      )}
      <button type="button" className={iconButton} aria-label="Copy response" title="Copy response" onClick={() => flash(() => navigator.clipboard.writeText(text), "Copied", "Copy failed.")}>
        <Copy size={13} />
      </button>
    </div>
  );
}
