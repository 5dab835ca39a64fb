// The GitHub connection row's state: one check at a time is shown, the
// newest; leaving the page makes every outstanding answer stale.

import { GITHUB_CLI_INSTALL_URL, githubCliStatus, type GithubCliStatus } from "./client";

export interface ConnectionState {
  status: GithubCliStatus | null;
  loading: boolean;
  error: string | null;
}

const host = (() => {
  try {
    return new URL(GITHUB_CLI_INSTALL_URL).host;
  } catch {
    return GITHUB_CLI_INSTALL_URL;
  }
})();

export function connectionTexts(state: ConnectionState): { status: string; description: string; installGuide: boolean } {
  const s = state.status;
  const description = s?.connected
    ? "GitHub CLI is installed and authenticated. Orvex uses it for GitHub inbox items."
    : s?.installed
      ? "Run gh auth login in a terminal, complete the sign-in flow, then check again."
      : `Install GitHub CLI from ${host}, run gh auth login in a terminal, then check again.`;
  const status = state.loading ? "Checking" : s?.connected ? "Connected" : s?.installed ? "Sign in required" : "Not installed";
  return { status, description, installGuide: !state.loading && !s?.installed };
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A check whose answers apply only while they are the newest; `dispose` drops the rest. */
export function createConnectionCheck(onChange: (state: ConnectionState) => void) {
  let current: ConnectionState = { status: null, loading: true, error: null };
  let counter = 0;
  const apply = (patch: Partial<ConnectionState>) => {
    current = { ...current, ...patch };
    onChange(current);
  };
  return {
    state: () => current,
    async check(): Promise<void> {
      const mine = ++counter;
      apply({ loading: true, error: null });
      try {
        const status = await githubCliStatus();
        if (mine === counter) apply({ status });
      } catch (error) {
        if (mine === counter) apply({ error: messageOf(error) });
      }
      if (mine === counter) apply({ loading: false });
    },
    dispose(): void {
      counter++;
    },
  };
}
