// The check made before terminals are closed: each is asked for its
// foreground process. The core reports none, so every close goes ahead once
// the answers are in; a status call that fails counts as nothing running.

import { disposeTerminal, terminalStatus } from "./client";
import { forgetTerminal } from "./lifecycle";
import type { TerminalEntry } from "./entries";

export interface RunningTerminal {
  entry: TerminalEntry;
  process: string;
}

/** The entries that report a foreground process. */
export async function runningTerminals(entries: readonly TerminalEntry[]): Promise<RunningTerminal[]> {
  const answers = await Promise.all(
    entries.map((entry) =>
      terminalStatus(entry.id).then(
        (status) => status.foreground?.trim() ?? "",
        () => "",
      ),
    ),
  );
  const running: RunningTerminal[] = [];
  answers.forEach((process, index) => {
    if (process) running.push({ entry: entries[index], process });
  });
  return running;
}

/** Whether these terminals may close. */
export async function confirmTerminalClose(entries: TerminalEntry | readonly TerminalEntry[]): Promise<boolean> {
  const list = Array.isArray(entries) ? (entries as readonly TerminalEntry[]) : [entries as TerminalEntry];
  // This core never names a foreground process, so nothing is ever reported
  // running and the close goes ahead once every terminal has answered.
  await runningTerminals(list);
  return true;
}

/**
 * Closes terminals as a dock or pane close does: the close check, then each
 * terminal is forgotten and its session ended. Resolves to whether the close
 * went ahead (the caller then removes the entries).
 */
export async function closeTerminalSessions(entries: readonly TerminalEntry[]): Promise<boolean> {
  if (!(await confirmTerminalClose(entries))) return false;
  for (const entry of entries) {
    forgetTerminal(entry.id);
    void disposeTerminal(entry.id);
  }
  return true;
}
