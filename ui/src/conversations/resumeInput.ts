// A pasted session id or resume command of Claude Code or Codex.
import type { NativeProvider } from "../providerSessions";

export const PASTE_ONE = "Paste one local session ID or resume command.";
export const UNSUPPORTED_PASTE = "Use a local session ID, claude --resume <id>, or codex resume <id>. Cloud and public share links are not supported.";
export const RESUME_INPUT_MAX = 1024;

const ID = "[A-Za-z0-9][A-Za-z0-9_-]{0,199}";
const QUOTED = `(?:(${ID})|"(${ID})"|'(${ID})')`;
const BARE = new RegExp(`^${ID}$`);
const CLAUDE = new RegExp(`^claude\\s+(?:--resume|-r)(?:\\s+|=)${QUOTED}$`);
const CODEX = new RegExp(`^codex\\s+resume\\s+${QUOTED}$`);

export type ResumeInput = { ok: true; provider: NativeProvider; id: string } | { ok: false; error: string };

export function parseResumeInput(text: string, current: NativeProvider): ResumeInput {
  const t = text.trim();
  if (!t || t.length > RESUME_INPUT_MAX || /[\r\n\0]/.test(t)) return { ok: false, error: PASTE_ONE };
  if (BARE.test(t)) return { ok: true, provider: current, id: t };
  for (const [provider, pattern] of [["claude", CLAUDE], ["codex", CODEX]] as const) {
    const m = pattern.exec(t);
    if (m) return { ok: true, provider, id: m[1] ?? m[2] ?? m[3] };
  }
  return { ok: false, error: UNSUPPORTED_PASTE };
}
