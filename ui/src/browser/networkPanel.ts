// The rules of the console and network panel: the problems filter, when a
// response body is worth asking the core for, and how a body is shown.

import { isTextLike, type ConsoleRow, type NetworkRow } from "./chatTexts";

export const SHOWN_BODY_CHARS = 200_000;

export function isProblem(row: ConsoleRow | NetworkRow): boolean {
  if (row.kind === "console") return row.level === "error" || row.level === "warn";
  return !!row.error || (row.status ?? 0) >= 400;
}

export function filterRows<T extends ConsoleRow | NetworkRow>(rows: T[], problemsOnly: boolean): T[] {
  return problemsOnly ? rows.filter(isProblem) : rows;
}

/** A finished, successful request with a text-like type: its body may be fetched. */
export function bodyWorthFetching(row: NetworkRow): boolean {
  return row.done && !row.error && isTextLike(row.mimeType);
}

/** JSON (an object or array) again with two-space indentation; any other text as it came. */
export function prettyPrint(text: string): string {
  const trimmed = text.trim();
  if (!trimmed.startsWith("[") && !trimmed.startsWith("{")) return text;
  try {
    return JSON.stringify(JSON.parse(trimmed), null, 2);
  } catch {
    return text;
  }
}

/** A response body as the details pane shows it, cut after 200,000 characters. */
export function shownBody(body: string): string {
  const pretty = prettyPrint(body);
  if (pretty.length <= SHOWN_BODY_CHARS) return pretty;
  return `${pretty.slice(0, SHOWN_BODY_CHARS)}\n… (${pretty.length - SHOWN_BODY_CHARS} more characters not shown)`;
}

/** The status column of a request row. */
export function statusColumn(row: NetworkRow): string {
  return row.error ? "fail" : row.status !== undefined ? String(row.status) : "…";
}
