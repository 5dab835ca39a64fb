// Registers every adapter once at start-up, in the order the workspace lists
// them; Codex is registered again whenever its entry was replaced.
import { harnessAdapter, registerHarnessAdapter } from "../harness/client";
import type { HarnessAdapter } from "../harness/types";
import { clineAdapter, cursorAdapter, fxAdapter, grokAdapter, hermesAdapter } from "../adapters/acp/acpTools";
import { devinAdapter } from "../adapters/acp/devin";
import { antigravityAdapter } from "../adapters/antigravity/agyAdapter";
import { claudeAdapter } from "../adapters/claude/claudeAdapter";
import { codexAdapter } from "../adapters/codex/codexAdapter";
import { commandCodeAdapter } from "../adapters/commandCode/cmdcAdapter";
import { openCodeAdapter } from "../adapters/opencode/openCodeAdapter";
import { ompAdapter, piAdapter } from "../adapters/pi/piAdapter";
import { interactiveClaudeRouter } from "./adapter";

export const ADAPTERS_IN_ORDER: HarnessAdapter[] = [
  // Interactive Claude chats go to the native terminal client, the rest to the structured adapter.
  interactiveClaudeRouter(claudeAdapter),
  cursorAdapter,
  codexAdapter,
  grokAdapter,
  openCodeAdapter,
  piAdapter,
  ompAdapter,
  fxAdapter,
  hermesAdapter,
  antigravityAdapter,
  clineAdapter,
  devinAdapter,
  commandCodeAdapter,
];

let registered = false;

export function registerHarnessAdapters(): void {
  if (!registered) {
    registered = true;
    for (const adapter of ADAPTERS_IN_ORDER) registerHarnessAdapter(adapter);
  }
  ensureCodexAdapter();
}

export function ensureCodexAdapter(): void {
  if (harnessAdapter("codex") !== codexAdapter) registerHarnessAdapter(codexAdapter);
}
