import { describe, expect, it } from "vitest";
import { folderPickerRows, folderPickerSections } from "./folderPicker";
import { matchingOrvos, switcherAction, switcherLabel } from "./pickerOrvos";

const entries = (...paths: string[]) => paths.map((path, i) => ({ path, openedAt: 100 - i }));

describe("folder picker sections", () => {
  const recent = entries("/w/a", "/w/b", "/w/c", "/w/d", "/w/e", "/w/f", "/w/g", "/w/b/", "~");
  it("lists the current project, five other recent ones and the rest behind More Projects", () => {
    const s = folderPickerSections({ mode: "switch", folder: "/w/b/", recent, ordered: [] });
    expect(s).toEqual({ mode: "switch", current: "/w/b/", recent: ["/w/a", "/w/c", "/w/d", "/w/e", "/w/f"], more: ["/w/g"] });
    expect(folderPickerRows(s, true).map((r) => (r.kind === "project" ? r.path : r.kind))).toEqual(["/w/b/", "/w/a", "/w/c", "/w/d", "/w/e", "/w/f", "more", "terminal"]);
  });
  it("has no current section outside a project and no More row with five or fewer", () => {
    const s = folderPickerSections({ mode: "switch", folder: "~", recent: entries("/w/a", "/w/b"), ordered: [] });
    expect(s).toEqual({ mode: "switch", current: null, recent: ["/w/a", "/w/b"], more: [] });
    expect(folderPickerRows(s, false).map((r) => r.kind)).toEqual(["project", "project"]);
  });
  it("in move mode lists every ordered project but the active one, each once", () => {
    const s = folderPickerSections({ mode: "move", folder: "/w/a", recent, ordered: entries("/w/c", "/w/a", "/w/b", "/w/c/") });
    expect(s).toEqual({ mode: "move", targets: ["/w/c", "/w/b"] });
    expect(folderPickerRows(s, true).map((r) => r.kind)).toEqual(["project", "project"]);
    expect(folderPickerSections({ mode: "move", folder: "/w/a", recent, ordered: entries("/w/a") })).toEqual({ mode: "move", targets: [] });
  });
});

describe("project switcher label", () => {
  it.each([
    [{ mode: "switch", has: true }, "Switch project, current project app"],
    [{ mode: "move", has: true }, "Move note to project, current project app"],
    [{ mode: "move", has: true, kind: "task" }, "Move task to project, current project app"],
    [{ mode: "move", has: false, kind: "task" }, "Choose project for task, current project Choose project"],
    [{ mode: "move", has: false }, "Choose project for note, current project Choose project"],
  ] as const)("%o", (o, expected) => {
    const kind = "kind" in o ? o.kind : undefined;
    expect(switcherLabel({ action: switcherAction(o.mode, o.has, kind), projectLabel: o.has ? "app" : null })).toBe(expected);
  });
  it("names the active orvo and its status", () => {
    expect(switcherLabel({ action: "Switch project", projectLabel: "app", orvo: { name: "Pip", status: "idle" } })).toBe("Switch project, current orvo Pip, idle");
  });
  it("matches orvos by name, case-insensitively", () => {
    const orvos = [{ id: "1", name: "Pip", status: "idle", icon: null }, { id: "2", name: "Sage", status: "idle", icon: null }];
    expect(matchingOrvos(orvos, " pI ").map((o) => o.id)).toEqual(["1"]);
    expect(matchingOrvos(orvos, "").length).toBe(2);
  });
});
