import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { QuickModelSelector } from "./views/QuickModelSelector";
import {
  quickFastSetting,
  quickSelectorModels,
  quickSelectorTabs,
  resetQuickSettings,
  saveFavoriteModels,
  saveLastModelSettings,
} from "./index";
import { registerModelCatalog, resetModelRegistryForTests, type ModelRecord } from "../harness/modelRegistry";

const effort = { id: "effort", label: "Reasoning", kind: "select" as const, value: "high", options: ["low", "medium", "high"].map((v) => ({ value: v, label: v[0].toUpperCase() + v.slice(1) })) };
const speed = { id: "serviceTier", label: "Service Tier", kind: "select" as const, value: "default", options: [{ value: "default", label: "Standard" }, { value: "fast", label: "Fast" }] };
const codex: ModelRecord[] = [
  { id: "codex:gpt-5", harness: "codex", name: "GPT-5", nativeId: "gpt-5", settings: [effort, speed], provider: { id: "openai", name: "OpenAI" } },
  { id: "codex:o9", harness: "codex", name: "O9", nativeId: "o9", locked: { reason: "Needs Pro" } },
];

beforeEach(() => {
  localStorage.clear();
  resetModelRegistryForTests();
  registerModelCatalog("codex", codex);
});
afterEach(() => document.body.replaceChildren());

describe("quick-composer model selector", () => {
  it("lists Favorites and the available harnesses in display order; search reads name, id, provider and harness", () => {
    expect(quickSelectorTabs(["codex", "claude"])).toEqual(["favorites", "claude", "codex"]);
    const tabs = quickSelectorTabs(["codex"]);
    expect(quickSelectorModels("codex", "openai", tabs).map((m) => m.id)).toEqual(["codex:gpt-5"]);
    expect(quickSelectorModels("codex", "codex:o9", tabs).map((m) => m.id)).toEqual(["codex:o9"]);
    saveFavoriteModels(["codex:o9", "claude:sonnet-4.6", "nope:x"]);
    expect(quickSelectorModels("favorites", "", tabs).map((m) => m.id)).toEqual(["codex:o9"]);
  });

  it("finds the speed switch's on and off values and resets effort and speed to the saved defaults", () => {
    expect(quickFastSetting(codex[0])).toMatchObject({ on: "fast", off: "default" });
    expect(quickFastSetting({ ...codex[0], settings: [{ ...speed, options: [{ value: "flex", label: "Flex" }, { value: "fast", label: "Fast" }] }] })).toBeUndefined();
    saveLastModelSettings({ effort: "low" });
    expect(resetQuickSettings(codex[0], { effort: "medium", serviceTier: "fast", other: "kept" })).toEqual({ effort: "low", serviceTier: "default", other: "kept" });
  });

  it("opens on the model's tab, asks for its catalogue, moves between tabs and picks with the keyboard", () => {
    const onChange = vi.fn();
    const onCatalogRequest = vi.fn();
    const onClose = vi.fn();
    render(<QuickModelSelector model={codex[0]} values={{}} availableHarnesses={["codex", "claude"]} onChange={onChange} onSettingsChange={() => {}} onClose={onClose} onCatalogRequest={onCatalogRequest} />);
    const field = screen.getByPlaceholderText("Search models…");
    expect(document.activeElement).toBe(field);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Codex");
    expect(onCatalogRequest).toHaveBeenLastCalledWith("codex");
    // The locked model is disabled: Enter on it picks nothing.
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith(codex[0]);
    fireEvent.change(field, { target: { value: "zzz" } });
    expect(screen.getByText("No matching models")).toBeTruthy();
    fireEvent.keyDown(field, { key: "ArrowRight" });
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Favorites");
    fireEvent.keyDown(field, { key: "End" });
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Codex");
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });

  it("offers the effort slider, Fast mode and, for Claude, the Structured / Interactive choice", () => {
    const onSettingsChange = vi.fn();
    const { rerender } = render(<QuickModelSelector model={codex[0]} values={{ effort: "medium" }} availableHarnesses={["codex"]} onChange={() => {}} onSettingsChange={onSettingsChange} onClose={() => {}} />);
    expect(screen.getByText("Medium")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Reasoning"), { target: { value: "2" } });
    expect(onSettingsChange).toHaveBeenLastCalledWith({ effort: "high" });
    fireEvent.click(screen.getByLabelText("Fast mode"));
    expect(onSettingsChange).toHaveBeenLastCalledWith({ effort: "medium", serviceTier: "fast" });
    expect(screen.queryByText("Interactive")).toBeNull();
    const claude: ModelRecord = { id: "claude:sonnet-4.6", harness: "claude", name: "Claude Sonnet 4.6", nativeId: "claude-sonnet-4-6" };
    rerender(<QuickModelSelector model={claude} values={{}} availableHarnesses={["claude"]} onChange={() => {}} onSettingsChange={onSettingsChange} onClose={() => {}} />);
    fireEvent.click(screen.getByText("Interactive"));
    expect(onSettingsChange).toHaveBeenLastCalledWith({ claudeExecution: "interactive" });
    expect(screen.queryByText("Reset to saved defaults")).toBeNull();
  });
});
