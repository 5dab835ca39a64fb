// Agent CLI versions as the Providers page judges them: whether a chosen CLI
// may be saved, and whether a newer release is out.

import { harnessLabel } from "../harness/types";
import { compareTriples, versionTriple, type Triple } from "../lib/versionTriple";

export const MIN_OPENCODE_VERSION = "1.14.19";

const tripleText = (t: Triple) => t.join(".");

/** Why a probed CLI cannot be saved for its harness, or null when it can. */
export function cliVersionProblem(harness: string, version: string | undefined): string | null {
  if (harness === "codex") {
    return /^codex-cli\s+\d+\.\d+\.\d+/.test((version ?? "").trim()) ? null : "Codex CLI returned an invalid version.";
  }
  if (harness === "opencode") {
    const triple = versionTriple(version);
    if (!triple) return "OpenCode CLI returned an invalid version.";
    const min = versionTriple(MIN_OPENCODE_VERSION)!;
    if (compareTriples(triple, min) < 0) return `OpenCode v${tripleText(triple)} is too old. Upgrade to v${MIN_OPENCODE_VERSION} or newer.`;
  }
  return null;
}

/** npm packages whose latest release the update notices compare with. */
export const UPDATE_PACKAGES: Record<string, string> = {
  claude: "@anthropic-ai/claude-code",
  codex: "@openai/codex",
  pi: "@earendil-works/pi-coding-agent",
  "command-code": "command-code",
  cline: "cline",
};

export interface UpdateNotice {
  harness: string;
  currentVersion: string;
  latestVersion: string;
  updateCommand: string;
}

/** A notice when the installed version is below the latest; nothing when either cannot be read. */
export function updateNotice(harness: string, installed: string | undefined, latest: string | undefined): UpdateNotice | null {
  const a = versionTriple(installed);
  const b = versionTriple(latest);
  const pkg = UPDATE_PACKAGES[harness];
  if (!a || !b || !pkg || compareTriples(a, b) >= 0) return null;
  return { harness, currentVersion: tripleText(a), latestVersion: tripleText(b), updateCommand: `npm i -g ${pkg}` };
}

export type UpdateOutcome = { state: "updated"; version: string } | { state: "failed"; error: string };

/** After an update: at least the latest is done, anything else says where the tool still is. */
export function updateOutcome(after: string | undefined, installedBefore: string, latest: string): UpdateOutcome {
  const now = versionTriple(after);
  const want = versionTriple(latest);
  if (now && want && compareTriples(now, want) >= 0) return { state: "updated", version: tripleText(now) };
  return { state: "failed", error: `Still on ${now ? tripleText(now) : installedBefore} after updating.` };
}

export const updateNoticeTitle = (harness: string) => `${harnessLabel(harness)} update available`;
