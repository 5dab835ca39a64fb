// Which agent tools are installed: one shared probe for every picker, check
// and helper, and the message shown when a tool is missing.

import { harnessAdapterLive, probeHarness } from "../harness/client";
import {
  HARNESS_ORDER,
  lastAvailabilityCheck,
  markAvailabilityChecked,
  setHarnessAvailability,
} from "../harness/modelRegistry";

/** A probe within this long of the last one is skipped unless forced. */
export const AVAILABILITY_FRESH_MS = 30_000;

export type ProviderProbe = (harness: string) => Promise<unknown>;

let running: Promise<void> | null = null;

/**
 * Probes every agent tool the front end can drive (its adapter is live); the
 * others, and every probe that fails, count as not installed.
 */
export function probeAgentTools(
  options: { force?: boolean } = {},
  probe: ProviderProbe = probeHarness,
  now: () => number = Date.now,
): Promise<void> {
  if (running) return running;
  const last = lastAvailabilityCheck();
  if (!options.force && last > 0 && now() - last < AVAILABILITY_FRESH_MS) return Promise.resolve();
  running = (async () => {
    const entries = await Promise.all(
      HARNESS_ORDER.map(async (harness): Promise<[string, boolean]> => {
        if (!harnessAdapterLive(harness)) return [harness, false];
        try {
          await probe(harness);
          return [harness, true];
        } catch {
          return [harness, false];
        }
      }),
    );
    setHarnessAvailability(Object.fromEntries(entries));
    markAvailabilityChecked(now());
  })().finally(() => {
    running = null;
  });
  return running;
}

export const checkAvailability = probeAgentTools;

const TOOL_NAMES: Record<string, string> = {
  claude: "Claude Code CLI",
  codex: "Codex CLI",
  cursor: "Cursor CLI",
  grok: "Grok Build CLI",
  opencode: "OpenCode CLI",
  pi: "Pi CLI",
  omp: "omp CLI",
  fx: "fx CLI",
  "antigravity-cli": "Antigravity CLI (agy)",
  cline: "Cline CLI",
  "command-code": "Command Code CLI (cmdc)",
  hermes: "Hermes Agent CLI",
  devin: "Devin CLI",
};

// Package-manager installs; the tools that install from a download script say where.
const INSTALL_HINTS: Record<string, string> = {
  grok: "see the Grok Build documentation",
  pi: "npm i -g @earendil-works/pi-coding-agent",
  omp: "see the omp documentation",
  fx: "see the fx documentation",
  "antigravity-cli": "install Antigravity, which ships agy",
  cline: "npm i -g cline",
  "command-code": "npm i -g command-code, then run cmdc login",
  hermes: "see the Hermes Agent documentation",
  devin: "see the Devin CLI documentation",
};

export function agentToolName(harness: string): string {
  return TOOL_NAMES[harness] ?? `${harness} CLI`;
}

export function agentToolNotFoundMessage(harness: string): string {
  const hint = INSTALL_HINTS[harness];
  return `${agentToolName(harness)} not found${hint ? ` (\`${hint}\`)` : ""}. Install it, or restart Orvex if it is already installed.`;
}

export const installHint = agentToolNotFoundMessage;
