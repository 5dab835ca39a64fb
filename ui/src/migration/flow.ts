// The import of the chosen sessions, one after another: each failure is
// listed and the others go on; the built sessions go to the workspace in one
// hand-over.

import { storedBinaryPath } from "../harness/binaryPaths";
import { probeHarness } from "../harness/client";
import { harnessLabel } from "../harness/types";
import type { Session } from "../workspace";
import { NATIVE_RESUME_HARNESS, type ImportRecord } from "./conversion";
import { sessionKey, type Mode } from "./choices";

export interface ImportResult {
  id: string;
  title: string;
  ok: boolean;
  error?: string;
}

export interface Progress {
  done: number;
  total: number;
  label: string;
}

/** The message of a failure (the bridge rejects with the core's text), or the fallback when it has none. */
export function failureText(e: unknown, fallback: string): string {
  const message = typeof e === "string" ? e : e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string" ? (e as { message: string }).message : "";
  return message || fallback;
}

const errorText = (e: unknown) => failureText(e, "Import failed");

export async function importSelected(
  records: readonly ImportRecord[],
  modeOf: (r: ImportRecord) => Mode,
  importOne: (r: ImportRecord, mode: Mode) => Promise<Session>,
  onProgress: (p: Progress) => void,
): Promise<{ results: ImportResult[]; built: Session[] }> {
  const results: ImportResult[] = [];
  const built: Session[] = [];
  const total = records.length;
  onProgress({ done: 0, total, label: "" });
  for (let i = 0; i < total; i++) {
    const r = records[i];
    onProgress({ done: i, total, label: r.title });
    try {
      built.push(await importOne(r, modeOf(r)));
      results.push({ id: sessionKey(r), title: r.title, ok: true });
    } catch (e) {
      results.push({ id: sessionKey(r), title: r.title, ok: false, error: errorText(e) });
    }
    onProgress({ done: i + 1, total, label: r.title });
  }
  return { results, built };
}

export { errorText as importErrorText };

export const customBinaryWarning = (label: string) =>
  `${label} has a custom binary that failed validation — clear it in Providers (Reset) if the CLI is actually installed.`;

/**
 * The warnings before an import: every agent tool the import may start (the
 * sessions' native resume tools and the replay target) whose custom binary
 * fails its probe. An import goes on regardless.
 */
export async function customBinaryWarnings(records: readonly ImportRecord[], replayHarness: string): Promise<string[]> {
  const harnesses = [...new Set([...records.map((r) => NATIVE_RESUME_HARNESS[r.source]).filter((h): h is string => !!h), replayHarness])];
  const custom = harnesses.filter((h) => storedBinaryPath(h));
  const probed = await Promise.all(custom.map((h) => probeHarness(h).then(() => null, () => customBinaryWarning(harnessLabel(h)))));
  return probed.filter((w): w is string => w !== null);
}
