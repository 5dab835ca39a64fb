// The view over a stand-in of the core's automation store at the bridge.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, until } from "../harness/testing/fakeBridge";
import { automationTemplates } from "./templates";
import type { Automation, AutomationRun } from "./types";
import { AutomationsView } from "./views/AutomationsView";
import { announceAutomationsChanged, newAutomationDraft } from "./client";
import { makeAutomationTrigger } from "./schedules";
import { setProjectLabel } from "../projects";
import { writeFolders } from "../sidebar";
import { prefs } from "../lib/preferences";
import { installSkills } from "../skills";

let bridge: FakeBridge;
let rows: Automation[];
const stored = (id: string, name: string): Automation => ({ ...newAutomationDraft("/p/app", "claude", "claude:sonnet"), id, name, prompt: "go", triggers: [makeAutomationTrigger("time", "daily")], nextRunAt: Date.now() + 1e6, createdAt: 1, updatedAt: 1 });

beforeEach(() => {
  rows = [];
  // The last listing is cached for the next view's first paint; a case starts from none, not from the one before it.
  announceAutomationsChanged();
  bridge = new FakeBridge().install();
  bridge.handle("automations_list", () => rows.map((r) => ({ ...r })));
  bridge.handle("automation_runs_list", () => []);
  bridge.handle("automations_delete", ({ id }) => void (rows = rows.filter((r) => r.id !== id)));
  for (const c of ["git_github_status", "linear_status", "jira_status", "gitlab_status", "azure_devops_status"]) bridge.handle(c, () => ({ connected: false }));
});
afterEach(() => {
  cleanup();
  delete window.__ORVEX__;
  vi.restoreAllMocks();
});

// The editor's pill selects, found and used by their names as a person reads them.
const pill = (label: string) => screen.getByRole("button", { name: new RegExp(`^${label}: `) });
function choose(label: string, option: string) {
  fireEvent.click(pill(label));
  fireEvent.click(screen.getByRole("option", { name: new RegExp(option) }));
}

const view = (props: Partial<Parameters<typeof AutomationsView>[0]> = {}) =>
  render(<AutomationsView cwd="/p/app" recents={[{ path: "/p/app" }]} onLaunch={async () => undefined} onOpenSession={() => undefined} {...props} />);

const skill = (name: string, description: string) => ({ name, description, path: `/p/app/.claude/skills/${name}/SKILL.md`, scope: "project", source: "claude" });

/** A stored automation opened with these project skills listed; its instructions field, typed into as a person would. */
async function editWithSkills(skills: ReturnType<typeof skill>[]) {
  bridge.handle("list_skills", () => skills);
  installSkills();
  rows = [{ ...stored("a", "Alpha"), harness: "cursor", model: "cursor:default" }];
  view();
  const card = await screen.findByRole("button", { name: "Open Alpha" });
  await act(async () => void fireEvent.click(card));
  await until(() => bridge.commands("list_skills").length > 0);
  const field = screen.getByLabelText("Instructions") as HTMLTextAreaElement;
  const typeText = (text: string) => {
    fireEvent.change(field, { target: { value: text } });
    field.setSelectionRange(text.length, text.length);
    fireEvent.keyUp(field, { key: "x" });
  };
  return { field, typeText };
}

describe("the automations view", () => {
  it("shows the template picker for an empty store, and a filter that matches nothing", async () => {
    view();
    await screen.findByText("No automations yet");
    expect(screen.getByRole("heading", { name: "New automation" })).toBeTruthy();
    const cards = () => screen.getAllByRole("button").filter((b) => b.classList.contains("automation-template"));
    expect(cards().map((b) => b.querySelector("strong")!.textContent)).toEqual(["Start from scratch", "Find critical bugs", "Scan codebase for vulnerabilities", "Generate docs", "Add test coverage"]);
    const lists: [string, string[]][] = [
      ["Code Review", ["Find critical bugs", "Add test coverage", "Review pull requests", "Review draft PRs"]],
      ["Security", ["Scan codebase for vulnerabilities", "Audit dependencies", "Scan for secrets"]],
      ["Incidents & Triage", ["Triage GitHub issues", "Triage new issues", "Watch failing checks"]],
      ["Data & Research", ["Generate docs", "Weekly changelog"]],
      ["Environment", ["Repo health check", "Environment doctor"]],
    ];
    for (const [chip, names] of lists) {
      fireEvent.click(screen.getByRole("button", { name: chip }));
      expect(cards().slice(1).map((b) => b.querySelector("strong")!.textContent)).toEqual(names);
    }
    fireEvent.change(screen.getByLabelText("Filter automations"), { target: { value: "zzz" } });
    expect(screen.getByText("No matching automations")).toBeTruthy();
  });

  it("opens a template in the editor with its trigger and prompt, and keeps Create off until it can be saved", async () => {
    view({ cwd: "~", recents: [] });
    await screen.findByText("No automations yet");
    fireEvent.click(screen.getByRole("button", { name: "Data & Research" }));
    fireEvent.click(screen.getByText("Weekly changelog"));
    expect(screen.getByText("Every week on")).toBeTruthy();
    expect(pill("Day").getAttribute("aria-label")).toBe("Day: Friday");
    expect(pill("Time").getAttribute("aria-label")).toBe("Time: 16:00");
    expect((screen.getByLabelText("Instructions") as HTMLTextAreaElement).value).toBe(automationTemplates.find((t) => t.id === "weekly-changelog")!.prompt);
    const create = screen.getByRole("button", { name: "Create" }) as HTMLButtonElement;
    expect(create.disabled).toBe(true); // the project "~"
    expect(screen.getByRole("button", { name: "Choose project for automation, current project Choose project" }).textContent).toBe("Choose project");
    expect(screen.getByRole("button", { name: /^Choose project for automation/ })).toBeTruthy();
    expect((pill("Conversation") as HTMLButtonElement).disabled).toBe(true);
    choose("Working copy", "Current");
    choose("Conversation", "Continue last");
    expect(screen.getByText(/Continued chats keep any existing Operator access/)).toBeTruthy();
    choose("Working copy", "Fresh worktree");
    expect(pill("Conversation").getAttribute("aria-label")).toBe("Conversation: Start fresh");
    fireEvent.click(screen.getByRole("switch", { name: "Advanced custom schedule" }));
    expect((screen.getByLabelText("Cron weekday") as HTMLInputElement).value).toBe("5");
    expect(screen.getByDisplayValue("0 16 * * 5")).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: "Advanced custom schedule" }));
    expect(screen.getByText("Every week on")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("heading", { name: "New automation" })).toBeTruthy();
  });

  it("offers trackers only while connected, and searches the kinds", async () => {
    view();
    await screen.findByText("No automations yet");
    fireEvent.click(screen.getByText("Start from scratch"));
    fireEvent.click(screen.getByRole("button", { name: "Add Trigger" }));
    const menu = screen.getByRole("menu", { name: "Choose automation trigger" });
    const github = within(menu).getByRole("menuitem", { name: /GitHub/ });
    expect(github.getAttribute("title")).toBe("Connect GitHub in Settings");
    expect(github.textContent).toContain("Not connected");
    fireEvent.change(within(menu).getByLabelText("Search triggers"), { target: { value: "git" } });
    expect(within(menu).getAllByRole("menuitem").map((b) => b.textContent!.replace("Not connected", "").trim())).toEqual(["GitHub", "GitLab"]);
    fireEvent.change(within(menu).getByLabelText("Search triggers"), { target: { value: "zzz" } });
    expect(within(menu).getByText("No matching triggers")).toBeTruthy();
  });

  it("asks before deleting and then selects the first remaining automation; Run now runs the stored one once", async () => {
    rows = [stored("a", "Alpha"), stored("b", "Beta")];
    let release: () => void = () => undefined;
    const launched: string[] = [];
    bridge.handle("automation_run_now", ({ automationId }): AutomationRun => ({ id: "r1", automationId: String(automationId), trigger: "manual", scheduledFor: 1, createdAt: 1, status: "pending" }));
    view({ onLaunch: (a) => new Promise<void>((r) => ((release = r), launched.push(a.name))) });
    await screen.findByRole("button", { name: "Open Alpha" });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Open Alpha" })));
    fireEvent.change(screen.getByLabelText("Automation name"), { target: { value: "Edited" } });
    const runNow = screen.getByRole("button", { name: /Run now/ });
    await act(async () => {
      fireEvent.click(runNow);
      fireEvent.click(runNow);
    });
    await until(() => launched.length === 1);
    expect(launched).toEqual(["Alpha"]);
    expect(bridge.commands("automation_run_now")).toHaveLength(1);
    await act(async () => release());

    const asked: string[] = [];
    bridge.handle("plugin:dialog|message", (args) => {
      asked.push(String(args.message));
      return "Delete";
    });
    fireEvent.click(screen.getByRole("button", { name: "Automation actions" }));
    await act(async () => void fireEvent.click(screen.getByRole("menuitem", { name: /Delete automation/ })));
    await until(() => asked.length === 1);
    expect(asked).toEqual(["Delete “Alpha” and its run history?"]);
    await until(() => (screen.queryByLabelText("Automation name") as HTMLInputElement | null)?.value === "Beta");
  });

  it("in the slim form leaves nothing selected when its lower pane closes", async () => {
    rows = [stored("a", "Alpha")];
    view({ slim: true });
    await screen.findByRole("button", { name: "Open Alpha" });
    expect(screen.queryByLabelText("Automation name")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Open Alpha" }));
    expect(screen.getByLabelText("Automation name")).toBeTruthy();
    const bar = document.querySelector(".automation-lower")!;
    fireEvent.click(within(bar as HTMLElement).getAllByRole("button")[0]);
    expect(screen.queryByLabelText("Automation name")).toBeNull();
  });

  it("labels a card with the project's own name, which the filter finds, and heads the view with Back and the sidebar toggle", async () => {
    rows = [stored("a", "Alpha"), { ...stored("b", "Beta"), cwd: "/p/other", triggers: [makeAutomationTrigger("linear", "issue_created")] }];
    setProjectLabel("/p/app", "Billing");
    const toggled: string[] = [];
    const { unmount } = view({ onClose: () => toggled.push("back"), onToggleSidebar: () => toggled.push("sidebar") });
    await screen.findByRole("button", { name: "Open Alpha" });
    expect(screen.getByRole("button", { name: "Open Alpha" }).textContent).toContain("Billing");
    expect(screen.getByRole("button", { name: "Open Beta" }).textContent).toContain("other");
    expect(screen.getByRole("button", { name: "Open Beta" }).querySelector("svg[data-kind=linear]")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Filter automations"), { target: { value: "billing" } });
    expect(screen.queryByRole("button", { name: "Open Beta" })).toBeNull();
    expect(screen.getByRole("button", { name: "Open Alpha" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    fireEvent.click(screen.getByRole("button", { name: "Toggle Sidebar" }));
    expect(toggled).toEqual(["back", "sidebar"]);
    expect(screen.getByRole("button", { name: "Toggle Sidebar" }).getAttribute("title")).toBe("Toggle Sidebar (Ctrl+B)");
    unmount();
    view({ besideRail: true, onClose: () => undefined, onToggleSidebar: () => undefined });
    await screen.findByRole("button", { name: "Open Alpha" });
    expect(screen.queryByRole("button", { name: "Back" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Toggle Sidebar" })).toBeNull();
  });

  it("lists the project's branches in a stored push trigger's Branch pill, the stored one first when missing, and survives a failing list", async () => {
    const push = (cwd: string, branch: string) => ({ ...stored("p", "Pusher"), cwd, triggerKind: "github", triggerEvent: "push_to_branch", triggers: [{ ...makeAutomationTrigger("github", "push_to_branch"), branch }] });
    const cases: [string, string, (() => unknown) | null, string[], boolean][] = [
      ["/p/app", "gone", () => ({ current: "main", detached: false, branches: [{ name: "main", current: true, remote: null }, { name: "release/1.0", current: false, remote: null }] }), ["gone", "main", "release/1.0"], false],
      ["/p/app", "main", () => Promise.reject(new Error("not a repository")), ["main"], false],
      ["~", "", null, [], true],
    ];
    for (const [cwd, branch, reply, want, disabled] of cases) {
      rows = [push(cwd, branch)];
      if (reply) bridge.handle("git_branches", reply);
      const { unmount } = view();
      const card = await screen.findByRole("button", { name: "Open Pusher" });
      await act(async () => void fireEvent.click(card));
      expect(screen.getByText("Push")).toBeTruthy();
      const button = pill("Branch") as HTMLButtonElement;
      expect([cwd, button.disabled, button.getAttribute("aria-label")]).toEqual([cwd, disabled, `Branch: ${branch || "Select a branch"}`]);
      if (!disabled) {
        await until(() => bridge.commands("git_branches").length > 0);
        await act(async () => undefined);
        fireEvent.click(button);
        expect([cwd, screen.getAllByRole("option").map((o) => o.textContent)]).toEqual([cwd, want]);
        fireEvent.click(screen.getAllByRole("option").at(-1)!);
        expect(pill("Branch").getAttribute("aria-label")).toBe(`Branch: ${want.at(-1)}`);
      }
      unmount();
    }
  });

  it("offers the project's skills after a \"/\", takes one by keys, and paints known invocations", async () => {
    const { field, typeText } = await editWithSkills([skill("release-notes", "Write release notes")]);
    typeText("Notes: /rel");
    await until(() => document.querySelector("[data-command='release-notes']") !== null);
    // The active entry wraps at both ends; Tab takes it.
    fireEvent.keyDown(field, { key: "ArrowUp" });
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "Tab" });
    await until(() => field.value === "Notes: /release-notes ");
    expect(document.querySelector("[data-command='release-notes']")).toBeNull();
    expect([...document.querySelectorAll(".automation-skill-token")].map((e) => e.textContent)).toEqual(["/release-notes"]);
    // A "/" word on a quoted line offers nothing.
    typeText("> /rel");
    expect(document.querySelector("[data-command-picker]")).toBeNull();
  });
  it("searches a pill only past its limit, keeps a removed folder and a value without entry, and offers the agent's own run modes", async () => {
    const searchable = (label: string) => {
      fireEvent.click(pill(label));
      const has = !!document.querySelector('[role="listbox"]')?.parentElement?.querySelector("input");
      fireEvent.keyDown(screen.getByRole("listbox"), { key: "Escape" });
      return has;
    };
    const folders = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `f${i}`, name: `Folder ${i}`, sessionIds: [`s${i}`], collapsed: false }));
    const trigger = (event: string) => makeAutomationTrigger("time", event);
    const cases: { name: string; over: Partial<Automation>; folders: number; want: Record<string, string>; search: Record<string, boolean>; modes: string[] | null }[] = [
      { name: "None and five folders", over: { triggers: [trigger("weekly"), trigger("hourly")] }, folders: 5, want: { "Session folder": "None" }, search: { "Session folder": false, Day: false, Minute: false, Time: true }, modes: ["supervised", "auto-accept-edits", "auto", "full-access"] },
      { name: "None, six folders and a removed one", over: { sessionFolderId: "gone", missedRunGraceMinutes: 45 }, folders: 6, want: { "Session folder": "Removed folder", "Missed-run grace": "Choose an option…" }, search: { "Session folder": true }, modes: null },
      { name: "Antigravity", over: { harness: "antigravity-cli", model: "antigravity-cli:default" }, folders: 0, want: {}, search: {}, modes: ["supervised", "full-access"] },
      { name: "fx", over: { harness: "fx", model: "fx:zai/glm-5.2-fast" }, folders: 0, want: {}, search: {}, modes: [] },
    ];
    // A record whose primary fields lag its triggers is brought up to date on listing.
    bridge.handle("automations_upsert", ({ automation }) => automation);
    for (const c of cases) {
      announceAutomationsChanged();
      writeFolders("/p/app", folders(c.folders));
      rows = [{ ...stored("a", "Alpha"), ...c.over }];
      const { unmount } = view();
      const card = await screen.findByRole("button", { name: "Open Alpha" });
      await act(async () => void fireEvent.click(card));
      for (const [label, shown] of Object.entries(c.want)) expect([c.name, pill(label).getAttribute("aria-label")]).toEqual([c.name, `${label}: ${shown}`]);
      for (const [label, on] of Object.entries(c.search)) expect([c.name, label, searchable(label)]).toEqual([c.name, label, on]);
      if (c.modes) {
        const access = document.querySelector<HTMLButtonElement>("[data-access-picker-trigger]");
        if (access) fireEvent.click(access);
        expect([c.name, [...document.querySelectorAll("[data-access-mode]")].map((e) => e.getAttribute("data-access-mode"))]).toEqual([c.name, c.modes]);
      }
      unmount();
    }
    writeFolders("/p/app", []);
  });

  it("puts the model's settings beside the picker or inside it, as the model controls preference says, and saves the one picked", async () => {
    const saved: Automation[] = [];
    bridge.handle("automations_upsert", ({ automation }) => (saved.push(automation as Automation), automation));
    for (const place of ["beside", "menu"] as const) {
      announceAutomationsChanged();
      prefs.modelControls.save(place);
      rows = [{ ...stored("a", "Alpha"), harness: "grok", model: "grok:grok-4.6" }];
      const { unmount } = view();
      const card = await screen.findByRole("button", { name: "Open Alpha" });
      await act(async () => void fireEvent.click(card));
      const tools = document.querySelector(".automation-tools")!;
      const pillButton = tools.querySelector<HTMLButtonElement>('[data-setting-pill="effort"]');
      fireEvent.click(tools.querySelector("[data-model-picker-trigger]")!);
      const inMenu = !!document.querySelector('[data-model-setting="effort"]');
      expect([place, !!pillButton, inMenu]).toEqual([place, place === "beside", place === "menu"]);
      if (pillButton) {
        fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
        fireEvent.click(pillButton);
        fireEvent.click(document.querySelector('[data-setting-option="low"]')!);
      } else {
        fireEvent.click(document.querySelector('[data-model-setting="effort"]')!);
        fireEvent.click(document.querySelector('[data-setting-option="low"]')!);
      }
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      await until(() => saved.length > 0);
      expect([place, saved.pop()!.modelSettings]).toEqual([place, { effort: "low" }]);
      unmount();
    }
  });

  it("closes the \"/\" suggestions on Escape and blur, leaves keys alone while an input method composes, and starts the list over for a new query", async () => {
    const { field, typeText } = await editWithSkills([skill("release-notes", "Write release notes"), skill("refactor", "Tidy code")]);
    const open = () => document.querySelector("[data-command-picker]") !== null;
    typeText("/re");
    await until(() => document.querySelector("[data-command='refactor']") !== null);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(open()).toBe(false);
    typeText("/re");
    await until(open);
    fireEvent.blur(field);
    expect(open()).toBe(false);
    typeText("/r");
    await until(open);
    const marks = () => [...document.querySelectorAll("[data-command-picker] [role=option]")].map((r) => r.hasAttribute("data-active"));
    fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(marks().indexOf(true)).toBe(1);
    fireEvent.keyDown(field, { key: "Tab", isComposing: true });
    expect([field.value, open()]).toEqual(["/r", true]);
    // The longer query still matches more than one entry; the first is active again.
    typeText("/re");
    await until(() => marks().length >= 2 && marks().indexOf(true) === 0);
  });

  it("gives the saved-prompt menu after \"!\" the keys first, and puts the chosen prompt in", async () => {
    bridge.handle("prompts_list", () => [{ id: "p1", title: "Check release", body: "Check the release with /release-notes", pinned: false, useCount: 0, createdAt: 1, updatedAt: 1 }]);
    bridge.handle("prompts_mark_used", () => null);
    const { field, typeText } = await editWithSkills([skill("release-notes", "Write release notes")]);
    typeText("Then !chec");
    await until(() => document.querySelector("[data-prompt='p1']") !== null);
    expect(document.querySelector("[data-command-picker]")).toBeNull();
    fireEvent.keyDown(field, { key: "Enter" });
    await until(() => field.value === "Then Check the release with /release-notes");
    expect(document.querySelector("[data-prompt='p1']")).toBeNull();
    // The prompt's own skill invocation is painted like a typed one.
    await until(() => document.querySelector(".automation-skill-token")?.textContent === "/release-notes");
  });
});
