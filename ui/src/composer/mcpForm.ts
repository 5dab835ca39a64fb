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
  minItems?: number;
}

export type FormValue = string | boolean | string[];

const KINDS = new Set<FormFieldKind>(["text", "number", "boolean", "choice", "multi"]);
const str = (v: unknown) => (typeof v === "string" ? v : undefined);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

/** The well-formed fields of a request; others are left out. */
export function parseFormFields(raw: unknown): FormField[] {
  if (!Array.isArray(raw)) return [];
  const out: FormField[] = [];
  for (const f of raw) {
    if (!f || typeof f !== "object") continue;
    const r = f as Record<string, unknown>;
    const key = str(r.key);
    const kind = str(r.kind) as FormFieldKind | undefined;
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
      ...(num(r.minItems) !== undefined ? { minItems: num(r.minItems) } : {}),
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
      else if (f.minItems && picked.length < f.minItems) errors[f.key] = `Choose at least ${f.minItems} option${f.minItems === 1 ? "" : "s"}.`;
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
    content[f.key] = text;
  }
  return Object.keys(errors).length ? { errors } : { content };
}

export const FORM_REPLY_LOCK_MS = 2000;
