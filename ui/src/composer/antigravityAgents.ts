// The Antigravity CLI agents a chat's folder offers. The folder is asked
// whenever the picker shows and again on every window focus (agents are
// files the user edits outside Orvex); only the latest answer counts.

import { useEffect, useState } from "react";
import { antigravityCliAgents } from "../harness/client";
import { parseAntigravityAgents, type AntigravityAgent } from "../models";

export type AgentList = { agents: AntigravityAgent[] } | { error: string };

/** One reading of the folder's agents; a failure is the list's error. */
export function readAntigravityAgents(cwd: string): Promise<AgentList> {
  return Promise.resolve()
    .then(() => antigravityCliAgents(cwd))
    .then((value): AgentList => ({ agents: parseAntigravityAgents(value) }))
    .catch((error: unknown): AgentList => ({ error: error instanceof Error ? error.message : String(error) }));
}

/** The folder's agents while `cwd` is set: null until the first answer. */
export function useAntigravityAgents(cwd: string | null | undefined): AgentList | null {
  const [list, setList] = useState<AgentList | null>(null);
  useEffect(() => {
    setList(null);
    if (!cwd) return;
    let latest = 0;
    let live = true;
    const ask = () => {
      const request = ++latest;
      void readAntigravityAgents(cwd).then((answer) => {
        if (live && request === latest) setList(answer);
      });
    };
    ask();
    window.addEventListener("focus", ask);
    return () => {
      live = false;
      window.removeEventListener("focus", ask);
    };
  }, [cwd]);
  return list;
}
