// An MCP server's form over the composer: one control per field, checked on
// Submit, and a short lock after a reply so a double press answers once.

import { useEffect, useMemo, useRef, useState } from "react";
import { FORM_REPLY_LOCK_MS, initialValues, parseFormFields, validateForm, type FormField, type FormValue } from "./mcpForm";

export interface McpFormRequest {
  requestId: string;
  serverName?: string;
  message?: string;
  fields?: unknown;
}

export type FormReply = { kind: "submit"; content: Record<string, unknown> } | { kind: "decline" };

export interface McpFormProps {
  form: McpFormRequest;
  onReply(requestId: string, reply: FormReply): void;
}

function inputType(f: FormField): string {
  if (f.kind === "number") return "text";
  if (f.format === "date-time") return "datetime-local";
  if (f.format === "uri") return "url";
  return f.format && ["email", "date", "time"].includes(f.format) ? f.format : "text";
}

export function McpForm({ form, onReply }: McpFormProps) {
  const fields = useMemo(() => parseFormFields(form.fields), [form.fields]);
  const [values, setValues] = useState<Record<string, FormValue>>(() => initialValues(fields));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [locked, setLocked] = useState(false);
  const root = useRef<HTMLFormElement>(null);
  // Set at once on a reply: a second press in the same moment sees it.
  const lock = useRef(false);
  // A new request replaces the form and lifts the lock.
  useEffect(() => {
    setValues(initialValues(fields));
    setErrors({});
    setLocked(false);
    lock.current = false;
  }, [form.requestId, fields]);
  useEffect(() => {
    if (!locked) return;
    const timer = setTimeout(() => {
      lock.current = false;
      setLocked(false);
    }, FORM_REPLY_LOCK_MS);
    return () => clearTimeout(timer);
  }, [locked]);
  const reply = (r: FormReply) => {
    if (lock.current) return;
    lock.current = true;
    setLocked(true);
    onReply(form.requestId, r);
  };
  const submit = () => {
    if (lock.current) return;
    const result = validateForm(fields, values);
    if ("errors" in result) {
      setErrors(result.errors);
      const first = fields.find((f) => result.errors[f.key]);
      root.current?.querySelector<HTMLElement>(`[data-form-field="${CSS.escape(first?.key ?? "")}"] input, [data-form-field="${CSS.escape(first?.key ?? "")}"] select`)?.focus();
      return;
    }
    setErrors({});
    reply({ kind: "submit", content: result.content });
  };
  const set = (key: string, v: FormValue) => setValues((all) => ({ ...all, [key]: v }));
  const id = (f: FormField, part: string) => `mcp-${form.requestId}-${f.key}-${part}`;
  return (
    <form
      ref={root}
      className="question-form"
      data-mcp-form={form.requestId}
      noValidate
      aria-label={form.serverName ? `${form.serverName} asks` : "Form request"}
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
      // Escape inside the form leaves the composer's overlays alone.
      onKeyDown={(e) => e.key === "Escape" && e.stopPropagation()}
    >
      {form.serverName && <div className="question-form-title">{form.serverName}</div>}
      {form.message && <div className="question-form-prompt">{form.message}</div>}
      {fields.map((f) => {
        const error = errors[f.key];
        const describedBy = [f.description ? id(f, "d") : "", error ? id(f, "e") : ""].filter(Boolean).join(" ") || undefined;
        const label = (
          <>
            {f.label}
            {!f.required && <span className="question-form-hint"> (optional)</span>}
          </>
        );
        const v = values[f.key];
        let control;
        if (f.kind === "boolean") {
          control = (
            <label className="mcp-form-check">
              <input type="checkbox" checked={v === true} aria-describedby={describedBy} onChange={(e) => set(f.key, e.target.checked)} /> {label}
            </label>
          );
        } else if (f.kind === "choice" && f.options.length <= 6) {
          control = (
            <fieldset aria-describedby={describedBy}>
              <legend>{label}</legend>
              {f.options.map((o) => (
                <label key={o.value} className="mcp-form-check">
                  <input type="radio" name={id(f, "r")} checked={v === o.value} onChange={() => set(f.key, o.value)} /> {o.label}
                </label>
              ))}
            </fieldset>
          );
        } else if (f.kind === "choice") {
          control = (
            <label>
              {label}
              <select className="question-form-other" value={typeof v === "string" ? v : ""} aria-describedby={describedBy} onChange={(e) => set(f.key, e.target.value)}>
                <option value="">Choose an option</option>
                {f.options.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </select>
            </label>
          );
        } else if (f.kind === "multi") {
          const picked = Array.isArray(v) ? v : [];
          control = (
            <fieldset aria-describedby={describedBy} aria-required={(f.minItems ?? 0) > 0 || undefined}>
              <legend>{label}</legend>
              {f.options.map((o) => (
                <label key={o.value} className="mcp-form-check">
                  <input
                    type="checkbox"
                    checked={picked.includes(o.value)}
                    onChange={(e) => set(f.key, e.target.checked ? [...picked, o.value] : picked.filter((x) => x !== o.value))}
                  />{" "}
                  {o.label}
                </label>
              ))}
            </fieldset>
          );
        } else {
          control = (
            <label>
              {label}
              <input
                className="question-form-other"
                type={inputType(f)}
                inputMode={f.kind === "number" ? (f.integer ? "numeric" : "decimal") : undefined}
                value={typeof v === "string" ? v : ""}
                required={f.required}
                aria-invalid={!!error || undefined}
                aria-describedby={describedBy}
                onChange={(e) => set(f.key, e.target.value)}
              />
            </label>
          );
        }
        return (
          <div key={f.key} className="mcp-form-field" data-form-field={f.key}>
            {control}
            {f.description && (
              <div id={id(f, "d")} className="question-form-hint">
                {f.description}
              </div>
            )}
            {error && (
              <div id={id(f, "e")} role="alert" className="composer-queue-error">
                {error}
              </div>
            )}
          </div>
        );
      })}
      <div className="question-form-footer">
        <span className="question-form-spacer" />
        <button type="button" className="question-form-button" disabled={locked} onClick={() => reply({ kind: "decline" })}>
          Decline
        </button>
        <button type="submit" className="question-form-button question-form-primary" disabled={locked}>
          Submit
        </button>
      </div>
    </form>
  );
}
