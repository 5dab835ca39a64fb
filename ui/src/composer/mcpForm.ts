// An MCP server's form request: its fields read from the request, their
// initial values, and the check of the values before the reply.

export type FormFieldKind = "text" | "number" | "boolean" | "choice" | "multi";

export interface FormField {
  key: string;
  kind: FormFieldKind;
  label: string;
  description?: string;
  required: boolean;
  default?: unknown;
  options: { value: string; label: string }[];
  format?: string;
  integer?: boolean;
  minimum?: number;
  maximum?: number;
  minLength?: number;
  maxLength?: number;
  minItems?: number;
  maxItems?: number;
}

export type FormValue = string | boolean | string[];

const KINDS = new Set<FormFieldKind>(["text", "number", "boolean", "choice", "multi"]);
const str = (v: unknown) => (typeof v === "string" ? v : undefined);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

/** A length or item limit when it is a number; anything else is ignored. */
function limit<K extends string>(key: K, v: unknown): Partial<Record<K, number>> {
  const n = num(v);
  return n !== undefined ? ({ [key]: n } as Record<K, number>) : {};
}

/** The well-formed fields of a request; others are left out. */
export function parseFormFields(raw: unknown): FormField[] {
  if (!Array.isArray(raw)) return [];
  const out: FormField[] = [];
  for (const f of raw) {
    if (!f || typeof f !== "object") continue;
    const r = f as Record<string, unknown>;
    const key = str(r.key);
    // The adapters name a field's kind "type"; stored forms may say "kind".
    const kind = (str(r.kind) ?? str(r.type)) as FormFieldKind | undefined;
    if (!key || !kind || !KINDS.has(kind)) continue;
    const options = Array.isArray(r.options)
      ? r.options
          .map((o) => (o && typeof o === "object" ? { value: str((o as Record<string, unknown>).value), label: str((o as Record<string, unknown>).label) } : null))
          .filter((o): o is { value: string; label: string | undefined } => !!o && o.value !== undefined)
          .map((o) => ({ value: o.value, label: o.label ?? o.value }))
      : [];
    out.push({
      key,
      kind,
      label: str(r.label) ?? key,
      ...(str(r.description) ? { description: str(r.description) } : {}),
      required: r.required === true,
      ...(r.default !== undefined ? { default: r.default } : {}),
      options,
      ...(str(r.format) ? { format: str(r.format) } : {}),
      ...(r.integer === true ? { integer: true } : {}),
      ...(num(r.minimum) !== undefined ? { minimum: num(r.minimum) } : {}),
      ...(num(r.maximum) !== undefined ? { maximum: num(r.maximum) } : {}),
      ...limit("minLength", r.minLength),
      ...limit("maxLength", r.maxLength),
      ...limit("minItems", r.minItems),
      ...limit("maxItems", r.maxItems),
    });
  }
  return out;
}

/** Defaults: text and numbers as text, booleans false unless set, multi-selections empty unless set. */
export function initialValues(fields: readonly FormField[]): Record<string, FormValue> {
  const out: Record<string, FormValue> = {};
  for (const f of fields) {
    if (f.kind === "boolean") out[f.key] = f.default === true;
    else if (f.kind === "multi") out[f.key] = Array.isArray(f.default) ? f.default.filter((v): v is string => typeof v === "string") : [];
    else out[f.key] = f.default === undefined || f.default === null ? "" : String(f.default);
  }
  return out;
}

export const URL_EXAMPLE = "https://example.com";

/** A calendar date "YYYY-MM-DD" that exists (no 30 February). */
export function isCalendarDate(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d;
}

/** A date and a time: the calendar date, "T" or a blank, hours and minutes (seconds, fraction and zone optional). */
function isDateTime(text: string): boolean {
  const m = /^(\d{4}-\d{2}-\d{2})[T ]([01]\d|2[0-3]):[0-5]\d(?::[0-5]\d(?:\.\d+)?)?(?:Z|[+-](?:[01]\d|2[0-3]):?[0-5]\d)?$/i.exec(text);
  return !!m && isCalendarDate(m[1]);
}

function isFullUrl(text: string): boolean {
  if (/\s/.test(text)) return false;
  try {
    const url = new URL(text);
    return /^[a-z][a-z0-9+.-]*:$/i.test(url.protocol) && (!!url.hostname || !/^(https?|ftp|wss?):$/i.test(url.protocol)) && text.includes(":");
  } catch {
    return false;
  }
}

/** What is wrong with a text field's value: its length, then its format. */
function textProblem(f: FormField, text: string): string | null {
  const length = [...text].length;
  if (f.minLength !== undefined && length < f.minLength) return `Use at least ${f.minLength} characters.`;
  if (f.maxLength !== undefined && length > f.maxLength) return `Use at most ${f.maxLength} characters.`;
  switch (f.format) {
    case "email":
      return /^[^\s@]+@[^\s@.]+(?:\.[^\s@.]+)+$/.test(text) ? null : "Enter a valid email address.";
    case "uri":
      return isFullUrl(text) ? null : `Enter a full URL, like ${URL_EXAMPLE}`;
    case "date":
      return isCalendarDate(text) ? null : "Use the format YYYY-MM-DD.";
    case "date-time":
      return isDateTime(text) ? null : "Enter a date and time.";
    default:
      return null;
  }
}

/** The reply's content, or the error of each invalid field. */
export function validateForm(fields: readonly FormField[], values: Record<string, FormValue>): { content: Record<string, unknown> } | { errors: Record<string, string> } {
  const errors: Record<string, string> = {};
  const content: Record<string, unknown> = {};
  for (const f of fields) {
    const v = values[f.key];
    if (f.kind === "boolean") {
      content[f.key] = v === true;
      continue;
    }
    if (f.kind === "multi") {
      const picked = Array.isArray(v) ? v : [];
      if (picked.some((x) => !f.options.some((o) => o.value === x))) errors[f.key] = "Choose a valid option.";
      else if (f.minItems !== undefined && (picked.length || f.required) && picked.length < f.minItems) errors[f.key] = `Choose at least ${f.minItems}.`;
      else if (f.maxItems !== undefined && picked.length > f.maxItems) errors[f.key] = `Choose at most ${f.maxItems}.`;
      else if (picked.length || f.required) content[f.key] = picked;
      continue;
    }
    const text = typeof v === "string" ? v.trim() : "";
    if (!text) {
      if (f.required) errors[f.key] = "Required.";
      continue;
    }
    if (f.kind === "number") {
      const n = Number(text);
      if (!Number.isFinite(n)) errors[f.key] = "Enter a number.";
      else if (f.integer && !Number.isInteger(n)) errors[f.key] = "Enter a whole number.";
      else if (f.minimum !== undefined && n < f.minimum) errors[f.key] = `Must be at least ${f.minimum}.`;
      else if (f.maximum !== undefined && n > f.maximum) errors[f.key] = `Must be at most ${f.maximum}.`;
      else content[f.key] = n;
      continue;
    }
    if (f.kind === "choice" && !f.options.some((o) => o.value === text)) {
      errors[f.key] = "Choose a valid option.";
      continue;
    }
    const problem = f.kind === "text" ? textProblem(f, text) : null;
    if (problem) {
      errors[f.key] = problem;
      continue;
    }
    content[f.key] = text;
  }
  return Object.keys(errors).length ? { errors } : { content };
}

export const FORM_REPLY_LOCK_MS = 2000;
