// The value rules every app action shares: texts, record and request ids,
// project paths, prompts, completion notices, tags, pages and previews. Each
// rule names the input key in its message, and none changes anything.

import { isProjectFolder as isProjectPath } from "../lib/paths";
import { readOperatorMessage } from "../turns";

export type Input = Record<string, unknown>;

export const TEXT_MAX = 30_000;
export const OPTIONAL_MAX = 512;
export const PROMPT_MAX = 240_000;
export const BODY_MAX = 240_000;
const PATH_MAX = 4096;
const ID_MAX = 256;
const REQUEST_ID_MAX = 128;

const ID_CHARS = /^[A-Za-z0-9_-]+$/;

export const fail = (message: string): never => {
  throw new Error(message);
};

export const has = (input: Input, key: string): boolean => input[key] !== undefined;

/** A string that is not blank and at most `max` characters, trimmed. */
export function requiredText(input: Input, key: string, max = TEXT_MAX): string {
  const value = input[key];
  if (typeof value !== "string" || !value.trim() || value.length > max) fail(`${key} must be a non-empty string under ${max} characters`);
  return (value as string).trim();
}

/** Absent stays absent; otherwise as required text. */
export function optionalText(input: Input, key: string, max = OPTIONAL_MAX): string | undefined {
  return has(input, key) ? requiredText(input, key, max) : undefined;
}

/** A record id: letters, digits, "_" and "-", at most 256 characters. */
export function recordId(input: Input, key = "id", message = "Invalid task/session ID"): string {
  const value = input[key];
  if (typeof value !== "string" || !value.trim() || value.length > ID_MAX || !ID_CHARS.test(value.trim())) fail(message);
  return (value as string).trim();
}

/** An id given in the optional-text form that must also use the id characters. */
export function optionalId(input: Input, key: string, message: string, max = ID_MAX): string | undefined {
  const value = optionalText(input, key, max);
  if (value !== undefined && !ID_CHARS.test(value)) fail(message);
  return value;
}

export function booleanOf(input: Input, key: string, fallback: boolean, message = `${key} must be a boolean`): boolean {
  const value = input[key];
  if (value === undefined) return fallback;
  if (typeof value !== "boolean") fail(message);
  return value as boolean;
}

const CONTROL = /[\u0000-\u001f\u007f]/;
export const PROJECT_PATH_MESSAGE = "projectCwd must be a project path, or null for Personal";

/** A real project folder within the path limits: no control characters, not the root, home, a bare drive or an app bundle. */
export function isProjectFolder(path: string, home?: string): boolean {
  if (!path || path.length > PATH_MAX || new TextEncoder().encode(path).length > PATH_MAX || CONTROL.test(path)) return false;
  if (home && path.replace(/[\\/]+$/, "") === home.replace(/[\\/]+$/, "")) return false;
  return isProjectPath(path);
}

/** `projectCwd`: null for Personal, else a real project folder. */
export function projectPath(input: Input, key = "projectCwd", home?: string): string | null {
  if (input[key] === null) return null;
  const value = requiredText(input, key, PATH_MAX);
  if (!isProjectFolder(value, home)) fail(PROJECT_PATH_MESSAGE);
  return value;
}

export const OPERATOR_IN_APP = "App calls cannot enable /operator in another session";

/** A prompt: at most 240,000 characters, never an operator command. */
export function promptOf(input: Input, key = "prompt"): string {
  const text = requiredText(input, key, PROMPT_MAX);
  if (readOperatorMessage(text)) fail(OPERATOR_IN_APP);
  return text;
}

/** The request id of a creating action. */
export function checkRequestId(requestId: string, message = "Invalid request ID"): string {
  if (typeof requestId !== "string" || requestId.length < 1 || requestId.length > REQUEST_ID_MAX || !ID_CHARS.test(requestId)) fail(message);
  return requestId;
}

/** A body: a string of at most 240,000 characters with its line ends made LF. */
export function bodyOf(input: Input, key = "body"): string | undefined {
  const value = input[key];
  if (value === undefined) return undefined;
  if (typeof value !== "string" || value.length > BODY_MAX) fail(`${key} must be a string under ${BODY_MAX} characters`);
  return (value as string).replace(/\r\n?/g, "\n");
}

const TAGS_MESSAGE = "tags must be an array of at most 20 strings under 48 characters each";

/** Tags as stored: trimmed, no "#", inner white space as "-", lower case, no repeats, at most 20. */
export function tagsOf(input: Input, key = "tags"): string[] | undefined {
  const value = input[key];
  if (value === undefined) return undefined;
  if (!Array.isArray(value) || value.length > 20 || value.some((t) => typeof t !== "string" || t.length > 48)) fail(TAGS_MESSAGE);
  const out: string[] = [];
  for (const raw of value as string[]) {
    const tag = raw.trim().replace(/^#+/, "").replace(/\s+/g, "-").toLowerCase().slice(0, 48).replace(/-+$/, "");
    if (tag && !out.includes(tag)) out.push(tag);
  }
  return out.slice(0, 20);
}

/** `limit` (1–100, default 30) and `offset` (from 0), each with its own message unless one is given. */
export function pageOf(input: Input, message?: string): { limit: number; offset: number } {
  const limit = input.limit ?? 30;
  const offset = input.offset ?? 0;
  if (!Number.isInteger(limit) || (limit as number) < 1 || (limit as number) > 100) fail(message ?? "limit must be an integer from 1 to 100");
  if (!Number.isInteger(offset) || (offset as number) < 0) fail(message ?? "offset must be a non-negative integer");
  return { limit: limit as number, offset: offset as number };
}

/** A list entry's preview: the first two paragraphs, their white space collapsed, at most 400 characters. */
export function previewText(text: string): string {
  const paragraphs = text
    .trim()
    .split(/\n\s*\n/)
    .map((p) => p.replace(/\s+/g, " ").trim())
    .filter(Boolean);
  return paragraphs.slice(0, 2).join("\n\n").slice(0, 400);
}

/** The id a creating action gives its record, so a retry finds it. */
export const derivedId = (callerId: string, requestId: string, prefix = "app"): string => `${prefix}-${callerId}-${requestId}`;
