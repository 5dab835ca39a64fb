import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { QuestionForm } from "./QuestionForm";
import { autoResolveText } from "./questionForm";

const two = { requestId: "r1", questions: [{ id: "q1", question: "Which database?", options: ["SQLite", "Postgres"] }] };

describe("QuestionForm", () => {
  it("answers with a digit; a digit past the options does nothing", () => {
    const onReply = vi.fn();
    render(<QuestionForm prompt={two} onReply={onReply} />);
    const list = screen.getByRole("listbox");
    fireEvent.keyDown(list, { key: "3" });
    expect(screen.getAllByRole("option").map((o) => o.getAttribute("aria-pressed"))).toEqual(["false", "false"]);
    expect(screen.getByText("Continue").closest("button")!.disabled).toBe(true);
    fireEvent.keyDown(list, { key: "2" });
    fireEvent.click(screen.getByText("Continue"));
    expect(onReply).toHaveBeenCalledWith("r1", { kind: "answered", answers: { q1: ["Postgres"] } });
  });

  it("walks several questions with Back, Skip and Other, and sends what was answered", () => {
    const onReply = vi.fn();
    const prompt = {
      requestId: "r2",
      questions: [
        { id: "a", header: "Scope", question: "What should change?", multiSelect: true, allowCustom: true, options: ["Parser", "Lexer"] },
        { id: "b", question: "Name it", options: [] },
        { id: "c", question: "Ship now?", options: ["Yes", "No"] },
      ],
    };
    render(<QuestionForm prompt={prompt} onReply={onReply} />);
    expect(screen.getByText("1 of 3")).toBeTruthy();
    expect(screen.getByText("Select all that apply")).toBeTruthy();
    fireEvent.click(screen.getByText("Parser"));
    fireEvent.click(screen.getByText("Other"));
    // "Other" needs its text before the question counts as answered.
    expect(screen.getByText("Continue").closest("button")!.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("Type your answer"), { target: { value: "the docs" } });
    fireEvent.click(screen.getByText("Continue"));
    // A question without options is just the field.
    fireEvent.change(screen.getByPlaceholderText("Type your answer"), { target: { value: "v2" } });
    fireEvent.click(screen.getByText("Back"));
    expect(screen.getByText("1 of 3")).toBeTruthy();
    fireEvent.click(screen.getByText("Continue"));
    fireEvent.click(screen.getByText("Continue"));
    fireEvent.click(screen.getByText("Skip"));
    expect(onReply).toHaveBeenCalledWith("r2", {
      kind: "answered",
      answers: { a: ["Parser", "__custom__"], b: [] },
      custom: { a: "the docs", b: "v2" },
    });
  });

  it("skipping everything replies skipped; interaction is reported", () => {
    const onReply = vi.fn();
    const onInteraction = vi.fn();
    render(<QuestionForm prompt={{ ...two, autoResolveAt: Date.now() + 30_000 }} onReply={onReply} onInteraction={onInteraction} />);
    expect(screen.getByText(/Continues without an answer in \d+s/)).toBeTruthy();
    fireEvent.click(screen.getByText("Skip"));
    expect(onReply).toHaveBeenCalledWith("r1", { kind: "skipped" });
    expect(onInteraction).toHaveBeenCalledWith("r1");
  });

  it("reads the countdown of a question that continues by itself", () => {
    expect(autoResolveText(undefined, 0)).toBeNull();
    expect(autoResolveText(90_000, 0)).toBe("Optional question");
    expect(autoResolveText(42_000, 0)).toBe("Continues without an answer in 42s");
  });
});
