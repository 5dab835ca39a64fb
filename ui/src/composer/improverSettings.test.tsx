// The improver's settings cards as a person meets them: the rewrite model and
// its target picker, and the per-project glossaries read from and written to
// the stored memory.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  IMPROVE_SETTINGS_KEY,
  readImproveMemory,
  readImproveSettings,
  saveImproveMemory,
} from "../aiHelper";
import {
  registerModelCatalog,
  setHarnessAvailability,
} from "../harness/modelRegistry";
import { saveProviderAccount } from "../usage";
import { ImproverSettingsCards } from "./ImproverSettings";

const notes = () =>
  [...document.querySelectorAll("[data-target-notes] > span")].map(
    (n) => n.textContent,
  );
const storeSettings = (v: unknown) =>
  localStorage.setItem(IMPROVE_SETTINGS_KEY, JSON.stringify(v));

beforeEach(() => {
  localStorage.clear();
  setHarnessAvailability({
    claude: true,
    codex: true,
    opencode: false,
    "antigravity-cli": true,
    "command-code": true,
  });
  registerModelCatalog("codex", [{ id: "gpt-5", name: "GPT-5" } as never]);
});
afterEach(cleanup);

describe("rewrite model", () => {
  it("chooses a model starting with the first helper provider, and going back stores none", () => {
    render(<ImproverSettingsCards />);
    expect(
      document.querySelector('[data-setting-id="improve-prompt-button"]')
        ?.textContent,
    ).toMatch(/Remote chats don't show it\. Shortcut: \S.*\.$/);
    expect(
      screen.queryByRole("button", { name: /^Rewrite model provider/ }),
    ).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Choose a model" }));
    expect(readImproveSettings().helper).toEqual({ provider: "claude" });
    fireEvent.click(
      screen.getByRole("button", {
        name: "Rewrite model provider: Claude Code",
      }),
    );
    fireEvent.click(screen.getByRole("option", { name: /^Codex/ }));
    expect(readImproveSettings().helper).toEqual({ provider: "codex" });
    fireEvent.click(
      screen.getByRole("button", {
        name: "Rewrite model model: Automatic model",
      }),
    );
    fireEvent.click(screen.getByRole("option", { name: "GPT-5" }));
    expect(readImproveSettings().helper).toEqual({
      provider: "codex",
      model: "gpt-5",
    });
    fireEvent.click(screen.getByRole("radio", { name: "Same as AI helper" }));
    expect(readImproveSettings().helper).toBeNull();
    expect(
      screen.queryByRole("button", { name: /^Rewrite model provider/ }),
    ).toBeNull();
  });

  it("an invalid stored helper counts as Same as AI helper", () => {
    storeSettings({ helper: { provider: "cursor" } });
    render(<ImproverSettingsCards />);
    expect(
      screen
        .getByRole("radio", { name: "Same as AI helper" })
        .getAttribute("aria-checked"),
    ).toBe("true");
  });

  it.each([
    [
      "a missing provider",
      { provider: "opencode" },
      ["Not installed. Orvex will skip it."],
    ],
    [
      "a removed account",
      { provider: "codex", accountId: "gone" },
      ["This account was removed. Orvex will skip it."],
    ],
    [
      "a model off the list",
      { provider: "codex", model: "gpt-9" },
      ["Not in the current model list. The provider will decide if it works."],
    ],
    [
      "a tool with built-in tools",
      { provider: "command-code" },
      [
        "Command Code's built-in tools can't be switched off. If it tries to use one, Orvex stops it and the reply fails.",
      ],
    ],
    [
      "a known account and model",
      { provider: "codex", accountId: "work", model: "gpt-5" },
      [],
    ],
  ])("notes %s", (_name, helper, expected) => {
    saveProviderAccount({ id: "work", provider: "codex", label: "Work" });
    storeSettings({ helper });
    render(<ImproverSettingsCards />);
    expect(notes()).toEqual(expected);
  });

  it("marks providers that are not installed and offers the accounts of a provider that has them", () => {
    saveProviderAccount({ id: "work", provider: "codex", label: "Work" });
    storeSettings({ helper: { provider: "codex" } });
    render(<ImproverSettingsCards />);
    fireEvent.click(
      screen.getByRole("button", { name: "Rewrite model provider: Codex" }),
    );
    expect(
      screen.getByRole("option", { name: /OpenCode \(not installed\)/ }),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("option", { name: /^Codex/ }));
    fireEvent.click(
      screen.getByRole("button", { name: /^Rewrite model account/ }),
    );
    fireEvent.click(screen.getByRole("option", { name: "Work" }));
    expect(readImproveSettings().helper).toEqual({
      provider: "codex",
      accountId: "work",
    });
  });
});

describe("project glossaries", () => {
  const project = (
    name: string,
    glossary: string,
    rules: { text: string; count: number; state?: "added" }[],
  ) => ({ name, glossary, rules });

  it("says none is learned yet", () => {
    render(<ImproverSettingsCards />);
    expect(
      screen.getByText(
        "No projects yet. A project appears here after its first rewrite.",
      ),
    ).toBeTruthy();
  });

  it("lists projects by name with their counts, edits a glossary and forgets a project", () => {
    saveImproveMemory({
      ...readImproveMemory(null),
      projects: {
        "/p/zeta": project("zeta", "", [{ text: "add tests", count: 3 }]),
        "/p/alpha": project("alpha", "panel = the Session overview", [
          { text: "add tests", count: 4, state: "added" },
          { text: "keep it short", count: 2 },
        ]),
      },
    });
    render(<ImproverSettingsCards />);
    const rows = [...document.querySelectorAll("[data-project-glossary]")];
    expect(rows.map((r) => r.getAttribute("data-project-glossary"))).toEqual([
      "/p/alpha",
      "/p/zeta",
    ]);
    expect(rows[0]!.textContent).toContain(
      "2 repeated requests · 1 in AGENTS.md",
    );
    expect(rows[1]!.textContent).toContain("1 repeated request");
    expect(rows[1]!.textContent).not.toContain("in AGENTS.md");
    expect(screen.getByTitle("/p/alpha").textContent).toBe("alpha");

    fireEvent.change(screen.getByLabelText("zeta glossary"), {
      target: { value: "orvo = the Codex home\n" },
    });
    expect(readImproveMemory().projects["/p/zeta"]!.glossary).toBe(
      "orvo = the Codex home\n",
    );
    fireEvent.change(screen.getByLabelText("zeta glossary"), {
      target: { value: "\n \n" },
    });
    expect(readImproveMemory().projects["/p/zeta"]!.glossary).toBe("");

    fireEvent.click(screen.getByRole("button", { name: "Forget alpha" }));
    expect(Object.keys(readImproveMemory().projects)).toEqual(["/p/zeta"]);
    expect(screen.queryByRole("button", { name: "Forget alpha" })).toBeNull();
  });
});
