import { beforeEach, describe, expect, it } from "vitest";
import {
  ACCOUNTS_KEY,
  cleanAccountLabel,
  newProviderAccount,
  numberedLabels,
  providerAccountLabel,
  providerAccounts,
  removeProviderAccount,
  renameProviderAccount,
  saveProviderAccount,
  selectedProviderAccount,
  selectProviderAccount,
  SELECTIONS_KEY,
} from "./accounts";

const stored = () => JSON.parse(localStorage.getItem(ACCOUNTS_KEY) ?? "{}");

beforeEach(() => localStorage.clear());

describe("provider accounts", () => {
  it("reads the default account first and drops invalid, repeated and profile-less entries", () => {
    localStorage.setItem(
      ACCOUNTS_KEY,
      JSON.stringify({
        claude: [
          { id: "default", provider: "claude", label: "Personal" },
          { id: "work", provider: "claude", label: "  Work \n  laptop " },
          { id: "work", provider: "claude", label: "Again" },
          { id: "a".repeat(81), provider: "claude", label: "Long" },
          { id: "has.dot", provider: "claude", label: "Dot" },
          { id: "empty", provider: "claude", label: "   " },
        ],
        devin: [{ id: "other", provider: "devin", label: "Other" }],
      }),
    );
    expect(providerAccounts("claude").map((a) => [a.id, a.label, a.isDefault])).toEqual([
      ["default", "Personal", true],
      ["work", "Work laptop", false],
    ]);
    expect(providerAccounts("devin").map((a) => a.id)).toEqual(["default"]);
    for (const bad of ["{", "[1,2]", "7"]) {
      localStorage.setItem(ACCOUNTS_KEY, bad);
      expect(providerAccounts("codex").map((a) => a.label)).toEqual(["Default account"]);
    }
  });

  it("saves, renames and refuses what the rules refuse", () => {
    const fresh = newProviderAccount("claude", "");
    expect(fresh.id).toMatch(/^account-[0-9a-f-]{36}$/);
    expect(fresh.label).toBe("Account 2");
    expect(cleanAccountLabel("x".repeat(60))).toHaveLength(48);
    expect(saveProviderAccount({ ...fresh, label: "Work" })).toBe(true);
    expect(saveProviderAccount({ id: "a".repeat(81), provider: "claude", label: "Long" })).toBe(false);
    expect(saveProviderAccount({ id: "x.y", provider: "claude", label: "Dot" })).toBe(false);
    expect(saveProviderAccount({ id: "devin-2", provider: "devin", label: "Devin" })).toBe(false);
    expect(saveProviderAccount({ id: "default", provider: "claude", label: "Mine" })).toBe(false);
    expect(renameProviderAccount("claude", fresh.id, "  ")).toBeNull();
    expect(renameProviderAccount("claude", fresh.id, "Job")?.label).toBe("Job");
    expect(providerAccountLabel("claude", fresh.id)).toBe("Job");
    // The default account's own name is stored only while it differs from the built-in one.
    renameProviderAccount("claude", "default", "Personal");
    expect(stored().claude.map((e: { id: string }) => e.id)).toEqual(["default", fresh.id]);
    renameProviderAccount("claude", "default", "Default account");
    expect(stored().claude.map((e: { id: string }) => e.id)).toEqual([fresh.id]);
  });

  it("removing an account clears the projects that chose it", () => {
    const work = newProviderAccount("codex", "Work");
    saveProviderAccount(work);
    selectProviderAccount("codex", "/repo/a/", work.id);
    selectProviderAccount("codex", "", work.id);
    selectProviderAccount("codex", "/repo/b", "nope");
    expect(selectedProviderAccount("codex", "/repo/a")).toBe(work.id);
    expect(selectedProviderAccount("codex", "/repo/b")).toBe("default");
    expect(Object.keys(JSON.parse(localStorage.getItem(SELECTIONS_KEY)!))).toEqual(["/repo/a", "~"]);
    expect(removeProviderAccount("codex", "default")).toBe(false);
    expect(removeProviderAccount("codex", work.id)).toBe(true);
    expect(selectedProviderAccount("codex", "/repo/a")).toBe("default");
    expect(JSON.parse(localStorage.getItem(SELECTIONS_KEY)!)).toEqual({});
  });

  it("numbers repeated labels within a provider", () => {
    const rows = numberedLabels([
      { provider: "claude", label: "Work" },
      { provider: "codex", label: "Work" },
      { provider: "claude", label: "Work" },
    ]);
    expect(rows.map((r) => r.shownLabel)).toEqual(["Work", "Work", "Work (2)"]);
  });
});
