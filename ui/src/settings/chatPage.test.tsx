// The AI helper card of the Chat settings page as a person meets it.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AI_HELPER_PROVIDERS, prefs, type AiHelperProvider } from "../lib/preferences";
import { ChatPage } from "./pages/ChatPage";

const ANTIGRAVITY = "Antigravity CLI's built-in tools can't be switched off. If it tries to use one, Orvex stops it and the reply fails.";
const COMMAND_CODE = "Command Code's built-in tools can't be switched off. If it tries to use one, Orvex stops it and the reply fails.";
const REASONS: Record<AiHelperProvider, string | null> = {
  claude: null,
  codex: null,
  opencode: null,
  "antigravity-cli": ANTIGRAVITY,
  "command-code": COMMAND_CODE,
};

const trustNotes = () => [...document.querySelectorAll("[data-helper-trust]")].map((el) => el.textContent);

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("AI helper trust reasons", () => {
  it.each(AI_HELPER_PROVIDERS.map((p) => [p, REASONS[p]] as const))("main model %s shows %s", (provider, reason) => {
    prefs.aiHelper.save({ mode: "custom", primary: { provider }, fallback: null });
    render(<ChatPage />);
    expect(trustNotes()).toEqual(reason ? [reason] : []);
  });

  it("notes each model row on its own, and the provider menu carries the reason as a tooltip", () => {
    prefs.aiHelper.save({ mode: "custom", primary: { provider: "codex" }, fallback: { provider: "command-code" } });
    render(<ChatPage />);
    expect(trustNotes()).toEqual([COMMAND_CODE]);
    expect(document.querySelector("[data-helper-trust]")?.closest("[data-setting-id]")?.getAttribute("data-setting-id")).toBe("ai-helper-fallback");

    fireEvent.click(screen.getByRole("button", { name: "Main model provider: Codex" }));
    const titles = Object.fromEntries(screen.getAllByRole("option").map((o) => [o.textContent?.replace("Not installed", ""), o.getAttribute("title")]));
    expect(titles).toEqual({ "Claude Code": null, Codex: null, OpenCode: null, "Antigravity CLI": ANTIGRAVITY, "Command Code": COMMAND_CODE });

    fireEvent.click(screen.getByRole("option", { name: /Antigravity CLI/ }));
    expect(trustNotes()).toEqual([ANTIGRAVITY, COMMAND_CODE]);
  });

  it("shows no reason while the helper is automatic", () => {
    render(<ChatPage />);
    expect(trustNotes()).toEqual([]);
  });
});
