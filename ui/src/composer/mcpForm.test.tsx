import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { McpForm } from "./McpForm";
import { parseFormFields, validateForm } from "./mcpForm";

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
      errors: { name: "Required.", count: "Enter a whole number.", mode: "Choose a valid option.", tags: "Choose at least 1 option." },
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
});
