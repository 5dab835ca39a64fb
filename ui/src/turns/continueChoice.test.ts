import { beforeEach, describe, expect, it } from "vitest";
import { resetModelRegistryForTests, setHarnessAvailability } from "../harness/modelRegistry";
import { CONTINUE_CHOICE_KEY, continueStart, effectiveCard, estimateLine, parseChoice, saveContinueChoice, storedContinueChoice, type ContinueChoice } from "./continueChoice";

const choice = (harness = "codex", extra: Partial<ContinueChoice> = {}): ContinueChoice => ({ target: { harness, model: `${harness}:m` }, preset: "quick", ...extra });

beforeEach(() => {
  localStorage.clear();
  resetModelRegistryForTests();
});

describe("continue choices", () => {
  it("keeps 50 projects: the 51st written drops the one written least recently", () => {
    for (let i = 0; i < 51; i++) saveContinueChoice(`/p/${i}`, choice());
    expect(storedContinueChoice("/p/0")).toBeUndefined();
    expect(storedContinueChoice("/p/1")).toBeDefined();
    // Writing a project again makes it the newest.
    saveContinueChoice("/p/1", choice("claude"));
    saveContinueChoice("/p/new", choice());
    expect(storedContinueChoice("/p/1")?.target.harness).toBe("claude");
    expect(storedContinueChoice("/p/2")).toBeUndefined();
    expect(Object.keys(JSON.parse(localStorage.getItem(CONTINUE_CHOICE_KEY)!))).toHaveLength(50);
  });

  it("reads malformed entries as absent", () => {
    expect(parseChoice({ target: { harness: "nope", model: "x" } })).toBeUndefined();
    expect(parseChoice({ target: { harness: "codex", model: "" } })).toBeUndefined();
    expect(parseChoice({ target: { harness: "codex", model: "m" }, passes: 3 })).toBeUndefined();
    expect(parseChoice({ target: { harness: "codex", model: "m", modelSettings: { effort: "high", n: 2 } }, preset: "odd" })).toEqual({
      target: { harness: "codex", model: "m", modelSettings: { effort: "high" } },
      preset: "balanced",
    });
    localStorage.setItem(CONTINUE_CHOICE_KEY, "not json");
    expect(storedContinueChoice("/p")).toBeUndefined();
  });

  it("starts from the stored choice unless its tool was uninstalled", () => {
    saveContinueChoice("/p", choice("codex", { accountId: "acc-gone", preset: "thorough" }));
    expect(continueStart("/p", { harness: "claude", model: "claude:x" })).toEqual({ target: { harness: "codex", model: "codex:m" }, preset: "thorough" });
    setHarnessAvailability({ codex: false, claude: true });
    expect(continueStart("/p", { harness: "claude", model: "claude:x" })).toEqual({ target: { harness: "claude", model: "claude:x" }, preset: "thorough" });
  });

  it("reads the estimate line and the preset's card", () => {
    expect(estimateLine({ card: 1200 }, false)).toBe("No helper · card ~1.2k tokens with your first message");
    expect(estimateLine({ helperReads: 15400, card: 800 }, true)).toBe("Helper reads ~15.4k tokens · card ~800 tokens with your first message");
    expect(effectiveCard(choice("codex", { preset: "thorough", passes: 1 }))).toEqual({ helper: true, passes: 1, context: "long" });
  });
});
