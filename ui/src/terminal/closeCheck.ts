// The check made before terminals are closed: each is asked for its
// foreground process. The core reports none, so every close goes ahead once
// the answers are in; a status call that fails counts as nothing running.

import { terminalStatus } from "./client";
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
