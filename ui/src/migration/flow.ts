// The import of the chosen sessions, one after another: each failure is
// listed and the others go on; the built sessions go to the workspace in one
// hand-over.

import type { Session } from "../workspace/sessions";
import type { ImportRecord } from "./conversion";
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

const errorText = (e: unknown) => (e instanceof Error && e.message ? e.message : "Import failed");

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
