// The prompt navigator at the right edge of a transcript: a thin mark per
// user prompt (a window of them around the one in view), a preview of the
// prompt and its reply on hover, and a click that scrolls to the turn.

import { useEffect, useMemo, useRef, useState } from "react";
import type { TranscriptBlock as Block } from "../transcript/reducer";
import { userShownText } from "./blockText";

export const NAVIGATOR_MIN_PROMPTS = 2;
const MARK_STEP = 8;
const MAX_HEIGHT = 330;
const BOTTOM_SLACK = 16;

export interface PromptEntry {
  id: string;
  title: string;
  reply: string;
}

function firstLine(text: string): string {
  return text.split("\n").map((l) => l.trim()).find(Boolean) ?? "";
}

/** The first two meaningful lines of a reply: outside code fences, without heading, quote and list marks or emphasis. */
export function replyPreview(text: string): string {
  const out: string[] = [];
  let fenced = false;
  for (const raw of text.slice(0, 2000).split("\n")) {
    if (/^\s*(```|~~~)/.test(raw)) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    const line = raw.replace(/^\s*(#{1,6}\s+|>\s*|[-*+]\s+|\d+[.)]\s+)/, "").replace(/(\*\*|__|\*|_|`)/g, "").trim();
    if (line) out.push(line);
    if (out.length === 2) break;
  }
  return out.join("\n");
}

const cardOf = (value: unknown): Record<string, unknown> | undefined => (value && typeof value === "object" ? (value as Record<string, unknown>) : undefined);
const textOf = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

/**
 * A prompt's title: a second opinion by its request; else the first line of
 * the message; else its handoff or continue card, its note card's title, its
 * first attachment with the count of the others, or "Empty message".
 */
export function promptTitle(b: Block): string {
  const opinion = cardOf(b.secondOpinion);
  if (opinion && opinion.kind !== "handoff" && opinion.kind !== "continue") {
    const request = firstLine(textOf(opinion.userRequest));
    return request ? `Second opinion: ${request}` : "Second opinion";
  }
  const line = firstLine(userShownText(b));
  if (line) return line;
  if (opinion) return opinion.kind === "continue" ? "Continue" : "Handoff";
  const note = textOf(cardOf(b.noteCard)?.title);
  if (note) return note;
  const attachments = (b as { attachments?: { name?: string }[] }).attachments ?? [];
  if (attachments.length) return `${attachments[0].name ?? "file"}${attachments.length > 1 ? ` +${attachments.length - 1}` : ""}`;
  return "Empty message";
}

/** The prompts a navigator lists: the user messages that are not internal, with the first reply after each. */
export function promptEntries(blocks: readonly Block[]): PromptEntry[] {
  const out: PromptEntry[] = [];
  blocks.forEach((b, i) => {
    if (b.role !== "user" || b.internal) return;
    let reply: Block | undefined;
    for (let j = i + 1; j < blocks.length && !reply; j += 1) if (blocks[j].role === "assistant" || blocks[j].role === "user") reply = blocks[j];
    const title = promptTitle(b);
    out.push({ id: b.id, title, reply: reply?.role === "assistant" ? replyPreview(reply.text) : "" });
  });
  return out;
}

/** The window of marks that fit, following the current prompt. */
export function markWindow(count: number, current: number, fit: number): [number, number] {
  if (count <= fit) return [0, count];
  const start = Math.max(0, Math.min(count - fit, current - Math.floor(fit / 2)));
  return [start, start + fit];
}

export interface PromptNavigatorProps {
  blocks: readonly Block[];
  scroller: HTMLElement | null;
  onGo(blockId: string): void;
}

export function PromptNavigator({ blocks, scroller, onGo }: PromptNavigatorProps) {
  const prompts = useMemo(() => promptEntries(blocks), [blocks]);
  const [current, setCurrent] = useState(prompts.length - 1);
  const [hover, setHover] = useState<number | null>(null);
  const [height, setHeight] = useState(0);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const indexOf = useMemo(() => new Map(prompts.map((p, i) => [p.id, i] as const)), [prompts]);
  useEffect(() => {
    if (!scroller) return;
    const read = () => {
      // Without a box (a hidden tab) the marks stay as they were.
      if (!scroller.clientHeight) return;
      setHeight(scroller.clientHeight);
      if (scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop <= BOTTOM_SLACK) return setCurrent(prompts.length - 1);
      const view = scroller.getBoundingClientRect();
      // The first prompt whose turn overlaps the view, else the last one above it; only drawn turns are looked at.
      let above = -1;
      let found = -1;
      for (const el of scroller.querySelectorAll("[data-transcript-turn]")) {
        const i = indexOf.get(el.getAttribute("data-transcript-turn") ?? "");
        if (i === undefined) continue;
        const r = el.getBoundingClientRect();
        if (r.bottom > view.top && r.top < view.bottom) {
          if (found < 0 || i < found) found = i;
        } else if (r.bottom <= view.top) above = Math.max(above, i);
      }
      if (found < 0) found = above;
      if (found >= 0) setCurrent(found);
    };
    read();
    scroller.addEventListener("scroll", read, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(read) : null;
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener("scroll", read);
      observer?.disconnect();
    };
  }, [scroller, prompts, indexOf]);

  if (prompts.length < NAVIGATOR_MIN_PROMPTS) return null;
  const fit = Math.max(2, Math.floor(Math.min(height * 0.75, MAX_HEIGHT) / MARK_STEP) || prompts.length);
  const [from, to] = markWindow(prompts.length, Math.min(current, prompts.length - 1), fit);
  const shown = prompts.slice(from, to);
  const go = (i: number) => onGo(prompts[i].id);
  const preview = hover !== null ? prompts[hover] : null;
  return (
    <div role="toolbar" aria-label="Prompts" aria-orientation="vertical" className="prompt-navigator" data-prompt-navigator>
      {shown.map((p, k) => {
        const i = from + k;
        const distance = hover === null ? 3 : Math.abs(hover - i);
        return (
          <button
            key={p.id}
            type="button"
            className="prompt-navigator-mark"
            data-prompt-mark={p.id}
            data-current={i === current || undefined}
            style={{ width: `${24 - Math.min(distance, 3) * 4.3}px`, transitionDelay: `${Math.min(distance, 3) * 18}ms` }}
            aria-label={p.title}
            onMouseEnter={() => {
              if (hoverTimer.current) clearTimeout(hoverTimer.current);
              hoverTimer.current = setTimeout(() => setHover(i), 25);
            }}
            onMouseLeave={() => {
              if (hoverTimer.current) clearTimeout(hoverTimer.current);
              setHover(null);
            }}
            onFocus={() => setHover(i)}
            onBlur={() => setHover(null)}
            onKeyDown={(e) => {
              if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
              e.preventDefault();
              const next = Math.max(0, Math.min(prompts.length - 1, i + (e.key === "ArrowDown" ? 1 : -1)));
              (e.currentTarget.parentElement?.querySelector(`[data-prompt-mark="${CSS.escape(prompts[next].id)}"]`) as HTMLElement | null)?.focus();
            }}
            onClick={() => go(i)}
          />
        );
      })}
      {preview && (
        <div className="prompt-navigator-preview" role="tooltip">
          <div className="prompt-navigator-title">{preview.title}</div>
          {preview.reply && <div className="prompt-navigator-reply">{preview.reply}</div>}
        </div>
      )}
    </div>
  );
}
