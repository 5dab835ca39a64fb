import { cliVersionProblem, updateNotice, updateOutcome } from "./index";

describe("CLI versions", () => {
  it.each([
    ["codex", "codex-cli 0.177.3", null],
    ["codex", "0.177.3", "Codex CLI returned an invalid version."],
    ["opencode", "1.2.3", "OpenCode v1.2.3 is too old. Upgrade to v1.14.19 or newer."],
    ["opencode", "opencode 1.19.5", null],
    ["opencode", "dev", "OpenCode CLI returned an invalid version."],
    ["claude", "whatever", null],
  ])("%s %s", (harness, version, problem) => {
    expect(cliVersionProblem(harness, version)).toBe(problem);
  });

  it("offers an update only below the latest, and says when an update fell short", () => {
    expect(updateNotice("claude", "2.1.358 (Claude Code)", "2.1.400")).toEqual({
      harness: "claude",
      currentVersion: "2.1.358",
      latestVersion: "2.1.400",
      updateCommand: "npm i -g @anthropic-ai/claude-code",
    });
    expect(updateNotice("claude", "2.1.400", "2.1.400")).toBeNull();
    expect(updateNotice("cline", "1.0.0", "not a version")).toBeNull();
    expect(updateOutcome("codex-cli 0.177.3", "0.177.3", "0.180.0")).toEqual({ state: "failed", error: "Still on 0.177.3 after updating." });
    expect(updateOutcome(undefined, "0.177.3", "0.180.0")).toEqual({ state: "failed", error: "Still on 0.177.3 after updating." });
    expect(updateOutcome("0.180.1", "0.177.3", "0.180.0")).toEqual({ state: "updated", version: "0.180.1" });
  });
});
