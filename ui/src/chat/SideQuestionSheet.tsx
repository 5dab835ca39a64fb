// "By-the-way conversations": the sheet over the chat pane with one tab per
// side-question thread of the session (and new, unsent questions), the
// thread drawn as a transcript, its error with Retry, and a small composer.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { prefersReducedMotion } from "../lib/appearance";
import { SideQuestionBurst } from "../lib/motion";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { ArrowLeft, Plus, Send, Stop, X } from "../lib/icons";
import { harnessLabel } from "../harness/types";
import type { TranscriptBlock as Block } from "../transcript/reducer";
import {
  askSideQuestion,
  deleteSideQuestion,
  retrySideQuestion,
  sideQuestionThreads,
  sideQuestionTitle,
  sideQuestionTurn,
  stopSideQuestion,
  type BtwThread,
  type SideTurn,
} from "../turns";
import { TranscriptView } from "./TranscriptView";

export const SIDE_QUESTION_EVENT = "orvex:side-question-open";

export interface SideQuestionRequest {
  sessionId: string;
  /** The question to send at once (or, with `draft`, to put in a new tab's field). */
  text: string;
  draft?: boolean;
}

interface Tab {
  id: string;
  /** A thread of the session; otherwise a question not sent yet. */
  thread?: string;
}

const newTabId = () => `new-${Math.random().toString(36).slice(2)}`;

/** A thread's messages as transcript blocks: each question a user turn, the running one followed by what is written so far. */
function threadBlocks(thread: BtwThread): Block[] {
  const out: Block[] = [];
  thread.messages.forEach((m, i) => {
    if (m.role === "user") {
      const answer = thread.messages[i + 1];
      out.push({ id: m.id, role: "user", text: m.text, startedAt: m.createdAt, ...(answer ? { durationMs: Math.max(0, answer.createdAt - m.createdAt) } : {}) });
    } else if (m.blocks?.length) out.push(...m.blocks.map((b) => ({ ...b, id: `${m.id}:${b.id}` })));
    else out.push({ id: m.id, role: "assistant", text: m.text });
  });
  if (thread.status === "running") out.push(...(thread.pendingBlocks ?? []));
  return out;
}

export interface SideQuestionSheetProps {
  sessionId: string;
  harness: string;
  cwd: string;
  blocks: readonly Block[];
  initial: SideQuestionRequest;
  onClose(): void;
}

export function SideQuestionSheet({ sessionId, harness, cwd, blocks, initial, onClose }: SideQuestionSheetProps) {
  const turn: SideTurn | null = useMemo(() => sideQuestionTurn(blocks, harness), [blocks, harness]);
  const threads = useMemo(() => {
    // Every turn's threads, in creation order.
    const all: { thread: BtwThread; turn: SideTurn }[] = [];
    for (const b of blocks) {
      const list = (b as { btwThreads?: BtwThread[] }).btwThreads;
      if (b.role !== "user" || !list?.length) continue;
      for (const t of list) all.push({ thread: t, turn: { userBlockId: b.id, endBlockId: t.sourceEndBlockId, harness: t.harness ?? harness } });
    }
    return all;
  }, [blocks, harness]);
  const [tabs, setTabs] = useState<Tab[]>(() => threads.map((t) => ({ id: t.thread.id, thread: t.thread.id })));
  const [active, setActive] = useState<string | null>(null);
  const [drafts, setDrafts] = useState<Record<string, string>>({});

  // Opening: a new tab for a question (sent at once unless a draft), or the last tab.
  useEffect(() => {
    if (initial.text && turn) {
      const id = newTabId();
      setTabs((all) => [...all, { id }]);
      setActive(id);
      if (initial.draft) setDrafts((d) => ({ ...d, [id]: initial.text }));
      else if (askSideQuestion(sessionId, turn, initial.text, id)) setTabs((all) => all.map((t) => (t.id === id ? { id, thread: id } : t)));
      return;
    }
    if (tabs.length) setActive(tabs[tabs.length - 1].id);
    else if (turn) {
      const id = newTabId();
      setTabs([{ id }]);
      setActive(id);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initial]);


  const tab = tabs.find((t) => t.id === active) ?? null;
  const entry = tab?.thread ? threads.find((t) => t.thread.id === tab.thread) : undefined;
  const thread = entry?.thread;
  const draft = (tab && drafts[tab.id]) ?? "";
  const running = thread?.status === "running";
  const agent = harnessLabel(thread?.harness ?? turn?.harness ?? harness);

  const closeTab = (t: Tab) => {
    const at = tabs.indexOf(t);
    const rest = tabs.filter((x) => x !== t);
    if (t.thread) {
      const owner = threads.find((x) => x.thread.id === t.thread);
      if (owner) deleteSideQuestion(sessionId, owner.turn, owner.thread.id);
    }
    setTabs(rest);
    if (!rest.length) return onClose();
    if (active === t.id) setActive(rest[Math.min(at, rest.length - 1)].id);
  };
  const newQuestion = () => {
    const id = newTabId();
    setTabs((all) => [...all, { id }]);
    setActive(id);
  };
  const submit = () => {
    if (!tab || !draft.trim() || running) return;
    const target = entry?.turn ?? turn;
    if (!target) return;
    const id = tab.thread ?? tab.id;
    if (!askSideQuestion(sessionId, target, draft, id)) return;
    setTabs((all) => all.map((t) => (t.id === tab.id ? { id: t.id, thread: id } : t)));
    setDrafts((d) => ({ ...d, [tab.id]: "" }));
  };
  // Opening bursts question marks over the sheet's composer box.
  const overlay = useRef<HTMLDivElement>(null);
  useEscapeLayer(overlay, () => onClose());
  const [burst, setBurst] = useState<{ left: number; top: number; width: number; height: number } | null>(null);
  const burstDone = useRef(false);
  const composerShown = !!tab;
  useLayoutEffect(() => {
    const box = overlay.current?.querySelector(".btw-sheet-composer [data-composer-box]");
    if (burstDone.current || !overlay.current || !box) return;
    burstDone.current = true;
    if (prefersReducedMotion()) return;
    const o = overlay.current.getBoundingClientRect();
    const b = box.getBoundingClientRect();
    setBurst({ left: b.left - o.left, top: b.top - o.top, width: b.width, height: b.height });
  }, [composerShown]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      submit();
    }
  };

  return (
    <div ref={overlay} className="btw-overlay absolute inset-0 z-30 flex flex-col" data-state="open" onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      {burst && <SideQuestionBurst rect={burst} />}
      <div role="dialog" aria-label="By-the-way conversations" className="btw-sheet btw-sheet-glass flex min-h-0 flex-1 flex-col bg-[var(--color-background-base)]" data-side-question-sheet={sessionId}>
        <div className="flex items-center gap-1 border-b border-[var(--color-stroke)] px-2 py-1">
          <div role="tablist" aria-label="Side questions" className="flex min-w-0 flex-1 gap-1 overflow-x-auto">
            {tabs.map((t) => {
              const th = t.thread ? threads.find((x) => x.thread.id === t.thread)?.thread : undefined;
              const title = sideQuestionTitle(th?.messages[0]?.text ?? drafts[t.id] ?? "");
              const dot = th?.status === "running" ? "bg-amber-400" : th?.status === "error" ? "bg-red-400" : th ? "bg-green-400" : "bg-transparent";
              return (
                <div key={t.id} role="tab" aria-selected={t.id === active} data-side-question-tab={t.id} className={`flex items-center gap-1 rounded-md px-2 py-0.5 text-[12px] ${t.id === active ? "bg-[var(--color-selection)]" : "opacity-70"}`}>
                  <button type="button" className="flex items-center gap-1.5" onClick={() => setActive(t.id)}>
                    <span className={`inline-block h-1.5 w-1.5 rounded-full ${dot}`} />
                    <span className="max-w-[16rem] truncate">{title}</span>
                  </button>
                  <button type="button" aria-label={th ? `Delete “${title}”` : "Discard new question"} onClick={() => closeTab(t)}>
                    <X size={10} />
                  </button>
                </div>
              );
            })}
          </div>
          {turn && (
            <button type="button" className="composer-icon-button" aria-label="New side question" title="New side question" onClick={newQuestion}>
              <Plus size={12} />
            </button>
          )}
          <button type="button" className="composer-icon-button" aria-label="Back to the conversation" title="Back to the conversation (Esc)" onClick={onClose}>
            <ArrowLeft size={12} />
          </button>
        </div>
        <div className="btw-sheet-body flex min-h-0 flex-1 flex-col">
          {thread ? (
            <TranscriptView blocks={threadBlocks(thread)} busy={running} cwd={cwd} harness={thread.harness} sessionId={`btw:${thread.id}`} />
          ) : (
            <div className="flex flex-1 items-center justify-center text-[12px] opacity-50">{turn ? "Ask about the last finished turn." : "No finished turn to ask about yet."}</div>
          )}
          {thread?.status === "error" && (
            <div className="btw-error mx-3 mb-2 text-[12px]" role="alert">
              <div>
                <div className="font-semibold">Couldn’t finish</div>
                <div className="opacity-80">{thread.error || `${agent} could not answer this side question.`}</div>
              </div>
              <button type="button" className="composer-chip-button" onClick={() => entry && retrySideQuestion(sessionId, entry.turn, thread.id)}>
                Retry
              </button>
            </div>
          )}
        </div>
        {tab && (
          <div className="composer btw-sheet-composer">
            <div className="composer-box" data-composer-box>
              <textarea
                autoFocus
                className="composer-input"
                aria-label="By-the-way question"
                placeholder="Ask a side question…"
                rows={1}
                value={draft}
                onChange={(e) => setDrafts((d) => ({ ...d, [tab.id]: e.target.value }))}
                onKeyDown={onKeyDown}
              />
              <div className="composer-toolbar">
                <span className="composer-pill-muted text-[11.5px]">{agent}</span>
                <span className="composer-spacer" />
                {running ? (
                  <button type="button" className="composer-stop" aria-label="Stop" title="Stop" onClick={() => entry && stopSideQuestion(sessionId, entry.turn, thread!.id)}>
                    <Stop size={13} />
                  </button>
                ) : (
                  <button type="button" className="composer-send" aria-label="Send" title="Send" disabled={!draft.trim() || !(entry?.turn ?? turn)} onClick={submit}>
                    <Send size={13} />
                  </button>
                )}
              </div>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
