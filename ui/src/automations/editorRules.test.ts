import { beforeEach, describe, expect, it } from "vitest";
import { defaultModelId, resetModelRegistryForTests, setHarnessAvailability } from "../harness/modelRegistry";
import { resetChoiceCachesForTests, setProjectDefault, setProjectProviderHidden } from "../models";
import { newAutomationDraft } from "./client";
import { addTrigger, canSubmitAutomation, newAutomationDefaults, withAdvanced, withCronField, withWorkingCopy } from "./editorRules";
import { makeAutomationTrigger } from "./schedules";
import { automationTriggerSummary, runTriggerLabel, timeOfDayOptions } from "./triggerOptions";

const draft = (over = {}) => ({ ...newAutomationDraft("/p/app", "claude", "claude:sonnet"), name: "n", prompt: "p", ...over });

describe("editor rules", () => {
  it("allow a submit only with a name, a prompt, a project, a model and readable custom schedules", () => {
    const cases: [object, boolean][] = [
      [{}, true],
      [{ name: "  " }, false],
      [{ prompt: "\n" }, false],
      [{ cwd: "~" }, false],
      [{ cwd: "/" }, false],
      [{ model: "" }, false],
      [{ triggers: [makeAutomationTrigger("time", "custom", { cron: "61 * * * *" })] }, false],
      [{ triggers: [makeAutomationTrigger("time", "custom", { cron: "0 9 * * *" })] }, true],
    ];
    for (const [over, want] of cases) expect([over, canSubmitAutomation(draft(over))]).toEqual([over, want]);
  });

  it("start event runs supervised unless the user chose a mode, and stop at 20 triggers", () => {
    const first = addTrigger(draft(), "github", "pull_request_opened", { modeChosen: false });
    expect([first.runtimeMode, first.triggerKind, first.triggers?.length]).toEqual(["supervised", "github", 1]);
    expect(addTrigger(draft({ runtimeMode: "full-access" }), "github", "issue_opened", { modeChosen: true }).runtimeMode).toBe("full-access");
    expect(addTrigger(draft(), "time", "daily", { modeChosen: false }).runtimeMode).toBe("auto");
    const full = draft({ triggers: Array.from({ length: 20 }, () => makeAutomationTrigger("time", "hourly")) });
    expect(addTrigger(full, "time", "daily", { modeChosen: false })).toBe(full);
  });

  it("turn Fresh worktree's conversation back to Start fresh, and switch schedules to cron and back", () => {
    expect(withWorkingCopy(draft({ workspaceMode: "current", reuseSession: true }), "worktree")).toMatchObject({ workspaceMode: "worktree", reuseSession: false, worktreeCwd: "" });
    const cases: [object, string][] = [
      [{ scheduleKind: "daily", time: "09:00" }, "0 9 * * *"],
      [{ scheduleKind: "hourly", minute: 0 }, "0 * * * *"],
      [{ scheduleKind: "weekly", time: "16:00", dayOfWeek: 5 }, "0 16 * * 5"],
    ];
    for (const [over, cron] of cases) {
      const t = makeAutomationTrigger("time", "daily", over);
      const on = withAdvanced(t, true, t.scheduleKind);
      expect([on.scheduleKind, on.event, on.cron]).toEqual(["custom", "custom", cron]);
      expect(withAdvanced(on, false, t.scheduleKind)).toMatchObject({ scheduleKind: t.scheduleKind, event: t.scheduleKind, cron });
    }
    expect(withCronField("0 9", 4, "1-5")).toBe("0 9 * * 1-5");
  });

  it("name triggers on cards and runs in the history", () => {
    expect(automationTriggerSummary(draft())).toBe("No trigger");
    const three = draft({ triggers: [makeAutomationTrigger("github", "draft_opened"), makeAutomationTrigger("time", "hourly", { minute: 5 }), makeAutomationTrigger("linear", "issue_created")] });
    expect(automationTriggerSummary(three)).toBe("Draft opened +2");
    expect(runTriggerLabel({ trigger: "manual" }, three).text).toBe("Test run");
    expect(runTriggerLabel({ trigger: "schedule" }, three).text).toBe("Scheduled · Hourly at :05");
    expect(runTriggerLabel({ trigger: "event", eventKind: "jira", event: "issue_created" }, three).text).toBe("Issue appeared");
    expect(timeOfDayOptions("09:10").slice(0, 2)).toEqual(["09:10", "00:00"]);
    expect(timeOfDayOptions("16:00")).toHaveLength(48);
  });
});

describe("a new automation's defaults", () => {
  beforeEach(() => {
    localStorage.clear();
    resetChoiceCachesForTests();
    resetModelRegistryForTests();
  });

  it("take the project's own agent, the selected automation's when there is one, and skip agents the project hides or lacks", () => {
    setProjectDefault("/p/app", "codex", "codex:gpt-5");
    expect(newAutomationDefaults("/p/app", [], null)).toEqual({ cwd: "/p/app", harness: "codex", model: "codex:gpt-5" });
    expect(newAutomationDefaults("~", [{ path: "/p/app" }], null)).toEqual({ cwd: "/p/app", harness: "codex", model: "codex:gpt-5" });
    expect(newAutomationDefaults("/p/app", [], { harness: "claude", model: "claude:opus" })).toEqual({ cwd: "/p/app", harness: "claude", model: "claude:opus" });
    setProjectProviderHidden("/p/app", "claude", true);
    const hidden = newAutomationDefaults("/p/app", [], { harness: "claude", model: "claude:opus" });
    expect(hidden.harness).not.toBe("claude");
    expect(hidden.model).toBe(hidden.harness === "codex" ? "codex:gpt-5" : defaultModelId(hidden.harness));
    setHarnessAvailability({ codex: false, cursor: true, claude: true });
    expect(newAutomationDefaults("/p/app", [], null).harness).toBe("cursor");
    expect(newAutomationDefaults("", [], null).cwd).toBe("~");
  });
});
