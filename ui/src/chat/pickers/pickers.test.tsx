import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import {
  markAvailabilityChecked,
  registerModelCatalog,
  resetModelRegistryForTests,
  setHarnessAvailability,
  type ModelRecord,
} from "../../harness/modelRegistry";
import { HARNESS_ORDER } from "../../harness/modelRegistry";
import { pickerDisabled, pickerTools, pickOf } from "./agentPicker";
import { AgentModelPicker, PICKER_VARIANTS } from "./AgentModelPicker";
import { SearchableSelect } from "./SearchableSelect";
import { ContinuePanel } from "./ContinuePanel";
import { storedContinueChoice } from "../../turns";

const effort = { id: "effort", label: "Effort", kind: "select" as const, value: "medium", options: [{ value: "low", label: "Low" }, { value: "medium", label: "Medium" }, { value: "high", label: "High" }] };
const claudeModels: ModelRecord[] = [
  { id: "claude:sonnet", harness: "claude", name: "Sonnet", settings: [effort] },
  { id: "claude:opus", harness: "claude", name: "Opus", settings: [effort] },
];

beforeEach(() => {
  resetModelRegistryForTests();
  registerModelCatalog("claude", claudeModels, "claude:sonnet");
  // Only Claude Code is installed.
  setHarnessAvailability(Object.fromEntries(HARNESS_ORDER.map((h) => [h, h === "claude"])));
  markAvailabilityChecked(Date.now());
});
afterEach(() => localStorage.clear());

const from = { from: "claude", fromModel: "claude:sonnet", fromSettings: { effort: "high", other: "x" }, includeCurrent: true, excludeFromModel: true };

describe("agent picker", () => {
  it("with only the current tool installed still lists it first; the missing ones are dimmed", () => {
    const tools = pickerTools(from);
    expect(tools[0]).toEqual({ harness: "claude", name: "Claude Code", missing: false });
    expect(tools.slice(1).every((t) => t.missing)).toBe(true);
    expect(pickerDisabled(from)).toBe(false);
    // Disabled only when that tool has no other model.
    registerModelCatalog("claude", [claudeModels[0]], "claude:sonnet");
    expect(pickerDisabled(from)).toBe(true);
  });

  it("carries the turn's settings for the turn's model with the chosen effort", () => {
    expect(pickOf(claudeModels[0], "low", from)).toEqual({ harness: "claude", model: "claude:sonnet", modelSettings: { effort: "low", other: "x" } });
    expect(pickOf(claudeModels[1], "high", from)).toEqual({ harness: "claude", model: "claude:opus", modelSettings: { effort: "high" } });
  });

  it("picks tool, model and effort by keys; a missing tool cannot be chosen", () => {
    const onPick = vi.fn();
    render(<AgentModelPicker {...PICKER_VARIANTS.secondOpinion} icon="SO" {...from} onPick={onPick} />);
    fireEvent.click(screen.getByRole("button", { name: "Second opinion" }));
    const menu = screen.getByRole("menu", { name: "Send this turn to another agent" });
    const rows = () => [...menu.querySelectorAll('[data-picker-level="tools"] [role="menuitem"]')];
    expect(rows()[1].getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(rows()[1]);
    expect(menu.querySelector('[data-picker-level="effort"]')).toBeNull();
    fireEvent.keyDown(menu, { key: "ArrowRight" }); // Claude Code: its models, without the turn's own
    expect([...menu.querySelectorAll('[data-picker-level="models"] [role="menuitem"]')].map((e) => e.textContent)).toEqual(["Opus"]);
    fireEvent.keyDown(menu, { key: "Enter" }); // Opus: its effort levels, the default checked
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    fireEvent.keyDown(menu, { key: "Enter" });
    expect(onPick).toHaveBeenCalledWith({ harness: "claude", model: "claude:opus", modelSettings: { effort: "high" } });
  });
});

describe("SearchableSelect", () => {
  it("filters by label and keywords, moves without wrapping and chooses with Enter", async () => {
    const onChange = vi.fn();
    render(<SearchableSelect label="Helper" value="a" onChange={onChange} options={[{ value: "a", label: "Alpha" }, { value: "b", label: "Beta", keywords: ["second"] }, { value: "c", label: "Gamma" }]} />);
    const trigger = screen.getByRole("button", { name: "Helper: Alpha" });
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    const input = await screen.findByPlaceholderText("Search options…");
    fireEvent.change(input, { target: { value: "SEC" } });
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Beta"]);
    fireEvent.change(input, { target: { value: "zzz" } });
    expect(screen.getByText("No matching options")).toBeTruthy();
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.keyDown(input, { key: "End" });
    fireEvent.keyDown(input, { key: "ArrowDown" });
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(onChange).toHaveBeenCalledWith("c");
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("ContinuePanel", () => {
  it("starts from the turn's tool, shows the estimate, and stores the choice it continues with", async () => {
    const onContinue = vi.fn();
    render(<ContinuePanel from="claude" fromModel="claude:opus" projectCwd="/work/app" operatorOn estimate={() => ({ card: 1200 })} onContinue={onContinue} />);
    fireEvent.click(screen.getByRole("button", { name: "Continue in a new chat" }));
    const panel = screen.getByRole("dialog", { name: "Continue in a new chat" });
    expect(panel.querySelector("[data-continue-target]")?.getAttribute("data-continue-target")).toBe("claude:claude:opus");
    expect(screen.getByText("Operator is on in this chat, and Interactive can't use Operator.")).toBeTruthy();
    expect(screen.queryByRole("radio", { name: "Interactive" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Quick" }));
    expect(panel.querySelector("[data-continue-estimate]")?.textContent).toBe("No helper · card ~1.2k tokens with your first message");
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    const want = { target: { harness: "claude", model: "claude:opus", modelSettings: { claudeExecution: "structured" } }, preset: "quick" };
    expect(onContinue).toHaveBeenCalledWith(want);
    expect(storedContinueChoice("/work/app")).toEqual(want);
  });
});
