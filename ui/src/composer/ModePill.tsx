// The look of the prompt modes ("/plan", "/operator", …): icon, text colour,
// pill and menu entry, and the pill that shows or turns off a mode.
import type { ReactNode } from "react";
import { Bot, Chatting, ListBullet, PenLine, Whiteboard, X, Zap } from "../lib/icons";

export interface ModeLook {
  icon: ReactNode;
  /** Text colour of the command in a prompt. */
  text: string;
  pill?: { label: string; title: string; className: string };
  menu?: { label: string; description: string };
}

export const MODE_LOOK: Record<string, ModeLook> = {
  plan: { icon: <ListBullet size={13} />, text: "text-yellow-500", pill: { label: "Plan", title: "Plan mode", className: "border-yellow-500/40 bg-yellow-500/10 text-yellow-600" }, menu: { label: "Plan mode", description: "Review a plan before building" } },
  operator: { icon: <Bot size={13} />, text: "text-sky-500", pill: { label: "Operator", title: "Operator", className: "border-sky-500/40 bg-sky-500/10 text-sky-600" }, menu: { label: "Operator", description: "Give this thread access to Orvex" } },
  whiteboard: { icon: <Whiteboard size={13} />, text: "text-teal-500", pill: { label: "Whiteboard", title: "Whiteboard", className: "border-teal-500/40 bg-teal-500/10 text-teal-600" }, menu: { label: "Whiteboard", description: "Draw the answer on a new Whiteboard sheet" } },
  orchestrator: { icon: <Zap size={13} />, text: "text-fuchsia-500", pill: { label: "Orchestrator", title: "Orchestrator mode", className: "border-fuchsia-500/40 bg-fuchsia-500/10 text-fuchsia-600" }, menu: { label: "Orchestrator", description: "Plan and coordinate agent work" } },
  draft: { icon: <PenLine size={13} />, text: "text-[var(--color-fg)]", pill: { label: "Draft", title: "Draft mode", className: "border-dashed border-[var(--color-border)] text-[var(--color-fg)]" }, menu: { label: "Draft", description: "Save this message without starting the agent" } },
  btw: { icon: <Chatting size={13} />, text: "text-emerald-500" },
};

/** A command at the very start of the text that has a look: its name and length. */
export function detectModeCommand(text: string, names: ReadonlySet<string>): { name: string; end: number; look: ModeLook } | null {
  const m = /^\/([a-z]+)(?=\s|$)/.exec(text);
  const look = m && names.has(m[1]) ? MODE_LOOK[m[1]] : undefined;
  return m && look ? { name: m[1], end: m[0].length, look } : null;
}

export function ModePill({ name, onClear, title, disabled }: { name: string; onClear?: () => void; title?: string; disabled?: boolean }) {
  const pill = MODE_LOOK[name]?.pill;
  if (!pill) return null;
  const shown = title ?? pill.title;
  const body = (
    <>
      {MODE_LOOK[name].icon}
      <span>{pill.label}</span>
    </>
  );
  const cls = `inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-[11px] ${pill.className}`;
  if (!onClear) return <span role="status" className={cls}>{body}<span className="sr-only">{`${shown} enabled`}</span></span>;
  return (
    <button type="button" className={cls} title={`Turn off ${shown}`} aria-label={`Turn off ${shown}`} disabled={disabled} onMouseDown={(e) => e.preventDefault()} onClick={onClear}>
      {body}
      <X size={11} />
    </button>
  );
}
