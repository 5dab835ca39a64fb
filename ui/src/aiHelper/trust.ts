// Which helper tools can be trusted to answer without touching the machine.
// A tool whose built-in tools cannot be turned off is stopped at its first
// tool use, so its reply fails; the settings say so beside its name.

import type { AiHelperProvider } from "../lib/preferences";

const UNVERIFIED_REASONS: Partial<Record<AiHelperProvider, string>> = {
  "antigravity-cli": "Antigravity CLI's built-in tools can't be switched off. If it tries to use one, Orvex stops it and the reply fails.",
  "command-code": "Command Code's built-in tools can't be switched off. If it tries to use one, Orvex stops it and the reply fails.",
};

/** Why a helper tool is not verified, or null when it is. */
export function helperTrustReason(provider: AiHelperProvider): string | null {
  return UNVERIFIED_REASONS[provider] ?? null;
}
