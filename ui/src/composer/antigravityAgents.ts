// The Antigravity CLI agents a session's folder offers, read once per folder
// and kept while the window lives. A failed read is not kept: the next ask
// (a new picker, or a press on "Agents unavailable") reads again.

import { antigravityCliAgents } from "../harness/client";
import { parseAntigravityAgents, type AntigravityAgent } from "../models/picker";

export type AgentList = { agents: AntigravityAgent[] } | { error: string };

const lists = new Map<string, Promise<AgentList>>();

export function antigravityAgents(cwd: string, again = false): Promise<AgentList> {
  let list = lists.get(cwd);
  if (!list || again) {
    list = Promise.resolve()
      .then(() => antigravityCliAgents(cwd))
      .then((value): AgentList => ({ agents: parseAntigravityAgents(value) }))
      .catch((error: unknown): AgentList => {
        lists.delete(cwd);
        return { error: error instanceof Error ? error.message : String(error) };
      });
    lists.set(cwd, list);
  }
  return list;
}
