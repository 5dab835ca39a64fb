import { describe, expect, it } from "vitest";
import { splitModeCommand, stripDraftCommand, stripOrchestratorCommand, tokenAtCaret } from "./commands";
import { detectModeCommand } from "./ModePill";

describe("mode commands", () => {
  it.each([
    ["/plan", { prompt: "", mode: "plan" }],
    ["/plan build it", { prompt: "build it", mode: "plan" }],
    ["/draft x", { prompt: "x", mode: "draft" }],
    ["/orchestrator  split\nthis", { prompt: "split\nthis", mode: "orchestrator" }],
    ["/operator x", { prompt: "/operator x", mode: "operator" }],
    ["/Plan x", { prompt: "/Plan x", mode: null }],
    ["/planx", { prompt: "/planx", mode: null }],
    ["/whiteboard x", { prompt: "/whiteboard x", mode: null }],
    ["plan /plan", { prompt: "plan /plan", mode: null }],
  ])("splitModeCommand(%j)", (text, want) => {
    expect(splitModeCommand(text)).toEqual(want);
  });

  it.each([
    [stripOrchestratorCommand, "  /ORCHESTRATOR  go ", { text: "go ", matched: true }],
    [stripOrchestratorCommand, "/orchestratorx go", { text: "/orchestratorx go", matched: false }],
    [stripOrchestratorCommand, "/orchestrator", { text: "", matched: true }],
    [stripDraftCommand, "/Draft\nlater", { text: "later", matched: true }],
    [stripDraftCommand, "a /draft", { text: "a /draft", matched: false }],
  ])("strip %#", (strip, text, want) => {
    expect(strip(text)).toEqual(want);
  });

  it("detects a mode only at the very start, among the given names", () => {
    const names = new Set(["plan", "draft"]);
    expect(detectModeCommand("/plan x", names)?.end).toBe(5);
    expect(detectModeCommand(" /plan x", names)).toBeNull();
    expect(detectModeCommand("/operator x", names)).toBeNull();
  });

  it("finds no command token in a web address or on a quoted line", () => {
    expect(tokenAtCaret("see https://x.y/plan", 20)).toBeNull();
    expect(tokenAtCaret("> /plan", 7)).toBeNull();
    expect(tokenAtCaret("/pl", 3)).toMatchObject({ kind: "slash", query: "pl", start: 0 });
  });
});
