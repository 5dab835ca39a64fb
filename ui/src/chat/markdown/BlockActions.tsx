// The action buttons of a markdown block (code, table, diagram, quote,
// image, section, list): add a task, save to notes, add as a draft, copy.
// All wait while the answer streams; each shows a check for 2 s on success
// and says what failed otherwise.

import { createContext, useContext, useEffect, useRef, useState } from "react";
import { Check, Copy, MessageSquarePlus, SquarePlus, StickyNote } from "../../lib/icons";

export interface BlockContent {
  text: string;
  html?: string;
}

/** What the surrounding answer offers its blocks' actions. */
export interface MarkdownActions {
  streaming: boolean;
  /** The answer the blocks belong to (for tasks made from them). */
  responseId?: string;
  onAddTask?: (text: string, responseId?: string) => Promise<void> | void;
  onSaveNote?: (text: string) => Promise<void> | void;
  onAddDraft?: (text: string) => Promise<void> | void;
}

export const MarkdownActionsContext = createContext<MarkdownActions>({ streaming: false });

export async function writeClipboard(content: BlockContent): Promise<void> {
  if (content.html && typeof ClipboardItem !== "undefined" && navigator.clipboard.write) {
    await navigator.clipboard.write([
      new ClipboardItem({ "text/plain": new Blob([content.text], { type: "text/plain" }), "text/html": new Blob([content.html], { type: "text/html" }) }),
    ]);
  } else await navigator.clipboard.writeText(content.text);
}

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

type Kind = "task" | "note" | "draft" | "copy";

const TEXTS: Record<Kind, { button: (l: string) => string; done: (l: string) => string; failed: (l: string) => string }> = {
  task: { button: () => "Add Task", done: (l) => `Task added from ${l}`, failed: (l) => `add a task from ${l}` },
  note: { button: () => "Add to notes", done: (l) => `${capital(l)} saved to Notes`, failed: (l) => `save ${l} to Notes` },
  draft: { button: () => "Add Draft to Sessions", done: (l) => `${capital(l)} added as a draft`, failed: (l) => `add ${l} as a draft` },
  copy: { button: (l) => `Copy ${l}`, done: (l) => `${capital(l)} copied`, failed: (l) => `copy ${l}` },
};

const ICONS: Record<Kind, typeof Copy> = { task: SquarePlus, note: StickyNote, draft: MessageSquarePlus, copy: Copy };

export interface BlockActionsProps {
  label: string;
  /** The block's content, read when an action runs; an error message when there is nothing to take. */
  content: () => BlockContent;
  disabled?: boolean;
  className?: string;
}

/** The number of buttons a block shows, for the room its header keeps free. */
export function useBlockActionCount(): number {
  const a = useContext(MarkdownActionsContext);
  return 1 + (a.onAddTask ? 1 : 0) + (a.onSaveNote ? 1 : 0) + (a.onAddDraft ? 1 : 0);
}

export function BlockActions({ label, content, disabled, className = "markdown-overlay-actions" }: BlockActionsProps) {
  const actions = useContext(MarkdownActionsContext);
  const [status, setStatus] = useState<{ kind: Kind; ok: boolean; text: string } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const waiting = actions.streaming;
  const run = async (kind: Kind) => {
    try {
      const c = content();
      if (kind === "copy") await writeClipboard(c);
      else if (kind === "task") await actions.onAddTask!(c.text, actions.responseId);
      else if (kind === "note") await actions.onSaveNote!(c.text);
      else await actions.onAddDraft!(c.text);
      setStatus({ kind, ok: true, text: TEXTS[kind].done(label) });
    } catch (e) {
      setStatus({ kind, ok: false, text: `Could not ${TEXTS[kind].failed(label)}. ${messageOf(e)}` });
    }
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setStatus(null), 2000);
  };
  const kinds: Kind[] = [...(actions.onAddTask ? (["task"] as const) : []), ...(actions.onSaveNote ? (["note"] as const) : []), ...(actions.onAddDraft ? (["draft"] as const) : []), "copy"];
  return (
    <span className={className} data-block-actions={label}>
      {kinds.map((kind) => {
        const Icon = status?.kind === kind && status.ok ? Check : ICONS[kind];
        const name = TEXTS[kind].button(label);
        return (
          <button
            key={kind}
            type="button"
            aria-label={name}
            title={waiting ? "Wait for the response to finish" : status?.kind === kind ? status.text : name}
            disabled={disabled || waiting}
            onClick={() => void run(kind)}
          >
            <Icon size={12} />
          </button>
        );
      })}
      <span className="sr-only" role="status">{status?.text ?? ""}</span>
    </span>
  );
}
