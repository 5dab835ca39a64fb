import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { McpForm } from "./McpForm";
import { parseFormFields, validateForm } from "./mcpForm";
import { readElicitation } from "../adapters/codex/codexQuestions";

/** The form fields Codex hands the composer for one schema property. */
function fieldsOf(property: Record<string, unknown>, required = true) {
  const reading = readElicitation({ mode: "form", serverName: "tracker", message: "Fill in", requestedSchema: { type: "object", properties: { v: property }, required: required ? ["v"] : [] } });
  if (reading.kind !== "form") throw new Error(`not a form: ${reading.kind}`);
  return parseFormFields(reading.fields);
}

const fields = [
  { key: "name", kind: "text", label: "Name", required: true },
  { key: "count", kind: "number", label: "Count", integer: true, minimum: 1, maximum: 5 },
  { key: "mode", kind: "choice", label: "Mode", options: [{ value: "a", label: "A" }, { value: "b", label: "B" }] },
  { key: "tags", kind: "multi", label: "Tags", minItems: 1, options: [{ value: "x", label: "X" }] },
  { key: "ok", kind: "boolean", label: "OK" },
  { key: "bad", kind: "nope" },
];

describe("MCP form", () => {
  it("checks each field and builds the content", () => {
    const parsed = parseFormFields(fields);
    expect(parsed.map((f) => f.key)).toEqual(["name", "count", "mode", "tags", "ok"]);
    expect(validateForm(parsed, { name: "", count: "2.5", mode: "z", tags: [], ok: false })).toEqual({
      errors: { name: "Required.", count: "Enter a whole number.", mode: "Choose a valid option." },
    });
    expect(validateForm(parsed, { name: "n", count: "9", mode: "", tags: ["x"], ok: true })).toEqual({ errors: { count: "Must be at most 5." } });
    expect(validateForm(parsed, { name: " n ", count: "3", mode: "b", tags: ["x"], ok: true })).toEqual({ content: { name: "n", count: 3, mode: "b", tags: ["x"], ok: true } });
  });

  it("replies once to a form submitted twice within two seconds", async () => {
    vi.useFakeTimers();
    const onReply = vi.fn();
    const form = { requestId: "f1", serverName: "tracker", message: "Pick one", fields: [{ key: "name", kind: "text", label: "Name", required: true, default: "x" }] };
    render(<McpForm form={form} onReply={onReply} />);
    fireEvent.click(screen.getByText("Submit"));
    fireEvent.click(screen.getByText("Submit"));
    fireEvent.click(screen.getByText("Decline"));
    expect(onReply).toHaveBeenCalledTimes(1);
    expect(onReply).toHaveBeenCalledWith("f1", { kind: "submit", content: { name: "x" } });
    await act(async () => vi.advanceTimersByTime(2000));
    fireEvent.click(screen.getByText("Decline"));
    expect(onReply).toHaveBeenLastCalledWith("f1", { kind: "decline" });
    vi.useRealTimers();
  });

  it.each([
    ["too short", { type: "string", minLength: 3 }, "ab", "Use at least 3 characters."],
    ["long enough", { type: "string", minLength: 3 }, "abc", null],
    ["too long", { type: "string", maxLength: 4 }, "abcde", "Use at most 4 characters."],
    ["a length counted in characters, not code units", { type: "string", maxLength: 2 }, "😀😀", null],
    ["a limit that is not a number is ignored", { type: "string", minLength: "5", maxLength: null }, "a", null],
    ["an e-mail without a domain", { type: "string", format: "email" }, "me@", "Enter a valid email address."],
    ["an e-mail", { type: "string", format: "email" }, "me@example.org", null],
    ["a bare host for a URL", { type: "string", format: "uri" }, "example.com", "Enter a full URL, like https://example.com"],
    ["a URL", { type: "string", format: "uri" }, "https://example.com/a?b=1", null],
    ["a date that does not exist", { type: "string", format: "date" }, "2025-02-30", "Use the format YYYY-MM-DD."],
    ["a date in another form", { type: "string", format: "date" }, "30.01.2025", "Use the format YYYY-MM-DD."],
    ["a leap day", { type: "string", format: "date" }, "2024-02-29", null],
    ["a date without a time", { type: "string", format: "date-time" }, "2025-01-30", "Enter a date and time."],
    ["a date and time", { type: "string", format: "date-time" }, "2025-01-30T09:15", null],
    ["a date and time with a zone", { type: "string", format: "date-time" }, "2025-01-30T09:15:00Z", null],
    ["too few choices", { type: "array", minItems: 2, items: { type: "string", enum: ["a", "b", "c"] } }, ["a"], "Choose at least 2."],
    ["too many choices", { type: "array", maxItems: 1, items: { type: "string", enum: ["a", "b", "c"] } }, ["a", "b"], "Choose at most 1."],
    ["choices within the limits", { type: "array", minItems: 1, maxItems: 2, items: { type: "string", enum: ["a", "b", "c"] } }, ["a", "c"], null],
  ])("checks %s", (_name, property, value, error) => {
    const result = validateForm(fieldsOf(property), { v: value as string | string[] });
    if (error) expect(result).toEqual({ errors: { v: error } });
    else expect(result).toEqual({ content: { v: value } });
  });

  it("leaves an empty optional field with limits out of the reply", () => {
    expect(validateForm(fieldsOf({ type: "string", minLength: 3, format: "email" }, false), { v: "" })).toEqual({ content: {} });
    expect(validateForm(fieldsOf({ type: "array", minItems: 2, items: { type: "string", enum: ["a", "b"] } }, false), { v: [] })).toEqual({ content: {} });
  });
});
