// The repairs of a freshly loaded transcript from the agent tools' own
// records: Claude shell calls stored without their command, Codex shell
// calls stored under a generic title, omp replies stored in pieces and omp's
// interjections, Cursor subagent runs. A repair that fails changes nothing.
import { invoke } from "../bridge/core";
import { attachCursorSubagentRuns } from "../adapters/acp/cursorStore";
import { codexCommandTitle } from "../adapters/codex/codexTranslate";
import { mergeOmpTranscript, ompAssistantTextRuns } from "../adapters/pi/ompTranscript";
import type { TranscriptBlock } from "../transcript/reducer";
import { buildToolTitle, isGenericToolTitle } from "../transcript/toolTitles";
import { loadSession, trySaveSession } from "./client";
import type { LiveSession } from "./records";
import { isObj } from "../harness/pick";

const isShellPlaceholder = (b: TranscriptBlock) =>
  b.role === "tool" && b.tool?.kind === "execute" && typeof b.text === "string" && b.text.trim() === "Shell";

async function repairClaudeShells(session: LiveSession): Promise<TranscriptBlock[] | undefined> {
  const ids = session.blocks.filter((b) => isShellPlaceholder(b) && typeof b.tool?.callId === "string" && b.tool.callId).map((b) => b.tool!.callId!);
  if (!ids.length) return undefined;
  const answer = await invoke("claude_shell_commands", {
    providerSessionId: session.providerSessionId!,
    providerAccountId: session.providerAccountId ?? null,
    toolIds: ids,
  });
  if (!isObj(answer)) return undefined;
  let changed = false;
  const blocks = session.blocks.map((b) => {
    if (!isShellPlaceholder(b) || !b.tool?.callId) return b;
    const command = answer[b.tool.callId];
    if (typeof command !== "string" || !command.trim()) return b;
    const title = buildToolTitle("Bash", "execute", { command });
    changed = true;
    return { ...b, text: title, tool: { ...b.tool, title } };
  });
  return changed ? blocks : undefined;
}

function repairCodexShells(session: LiveSession): TranscriptBlock[] | undefined {
  let changed = false;
  const blocks = session.blocks.map((b) => {
    if (!isShellPlaceholder(b)) return b;
    const command = typeof b.tool?.preview?.title === "string" ? b.tool.preview.title.trim() : "";
    if (!command || isGenericToolTitle(command)) return b;
    const { title, preview } = codexCommandTitle({ cwd: session.cwd }, command);
    changed = true;
    return { ...b, text: title, tool: preview ? { ...b.tool, title, preview } : { ...b.tool, title } };
  });
  return changed ? blocks : undefined;
}

async function repairOmpTranscript(session: LiveSession): Promise<TranscriptBlock[] | undefined> {
  const providerSessionId = session.providerSessionId!;
  const interjections = await invoke("omp_session_interjections", { providerSessionId });
  let active: unknown = [];
  if (ompAssistantTextRuns(session.blocks).length) {
    try {
      active = await invoke("omp_active_assistant_texts", { providerSessionId });
    } catch {
      active = [];
    }
  }
  const merged = mergeOmpTranscript(session.blocks, Array.isArray(interjections) ? interjections : [], Array.isArray(active) ? active : []);
  return merged === session.blocks ? undefined : merged;
}

async function saveRepaired(session: LiveSession, persist: boolean): Promise<void> {
  if (!persist) return;
  try {
    await trySaveSession(session);
  } catch {
    // The repaired transcript stays in the window; the next save stores it.
  }
}

/**
 * A freshly loaded session with the repairs that succeeded; never fails
 * because of a repair. With `persist` a changed transcript is saved.
 */
export async function repairLoadedSession(session: LiveSession, persist = true): Promise<LiveSession> {
  let copy: LiveSession = { ...session };
  if (!Array.isArray(copy.blocks)) return copy;
  // Takes a repair's changed list (none when it changed nothing) and saves it.
  const apply = async (repair: (s: LiveSession) => TranscriptBlock[] | undefined | Promise<TranscriptBlock[] | undefined>) => {
    try {
      const blocks = await repair(copy);
      if (!blocks) return;
      copy = { ...copy, blocks };
      await saveRepaired(copy, persist);
    } catch {
      // A failed repair leaves the transcript as it was stored.
    }
  };
  if (copy.harness === "claude" && copy.providerSessionId) await apply(repairClaudeShells);
  if (copy.harness === "codex") await apply(repairCodexShells);
  if (copy.harness === "omp" && copy.providerSessionId) {
    await apply(repairOmpTranscript);
    return copy;
  }
  try {
    return (await attachCursorSubagentRuns(copy)) as LiveSession;
  } catch {
    return copy;
  }
}

/**
 * The live session with the repaired blocks, when it is still the session
 * that was loaded and nobody changed its transcript meanwhile; else as it is.
 */
export function adoptRepairedBlocks(live: LiveSession, loaded: LiveSession, repaired: LiveSession | TranscriptBlock[]): LiveSession {
  const blocks = Array.isArray(repaired) ? repaired : repaired.blocks;
  if (
    live.id !== loaded.id ||
    live.blocks !== loaded.blocks ||
    live.harness !== loaded.harness ||
    live.providerSessionId !== loaded.providerSessionId ||
    live.providerAccountId !== loaded.providerAccountId ||
    blocks === loaded.blocks
  ) {
    return live;
  }
  return { ...live, blocks };
}

/** A stored session loaded and repaired, or null when the store has none. */
export async function openSession(sessionId: string): Promise<LiveSession | null> {
  const session = await loadSession(sessionId);
  return session ? repairLoadedSession(session) : null;
}
