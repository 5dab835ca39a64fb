// The key of the run in progress of a session: its external turn, else
// while busy its last sent user message; none when idle.

interface RunSession {
  busy?: boolean;
  externalTurnId?: string;
  blocks: readonly { id: string; role: string; draft?: boolean }[];
}

export function activeRunKey(s: RunSession): string | undefined {
  if (s.externalTurnId) return `external:${s.externalTurnId}`;
  if (!s.busy) return undefined;
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const b = s.blocks[i];
    if (b.role === "user" && !b.draft) return `local:${b.id}`;
  }
  return undefined;
}
