import { describe, expect, it } from "vitest";
import { commandEntries, filterCommands, replaceToken, tokenAtCaret } from "./commands";
import type { CommandEntry } from "../prompts";
import { mentionCandidates, mentionTexts, type MentionFile } from "./mentions";
import { queueHeader, queuedLabel, HELD_DEFAULT } from "./queuePanel";
import { pickWorkIn, plusMenuItems, workInOptions } from "./ToolbarPickers";
import { folderRows, placeSessionInFolder } from "./folderChoice";
import { BAD_SKILL_NAME, createSkillFile, isValidSkillName, slugifySkillName } from "./newSkill";
import { readFolders } from "../sidebar";

const skill = (name: string, kind = "file"): CommandEntry => ({ kind, name, invocation: name, description: "", scope: "project", source: "skills" });
const file = (relative: string, isDir = false): MentionFile => ({ name: relative.split("/").pop()!, path: `/p/${relative}`, relative, isDir });

describe("command picker entries", () => {
  it("lists the built-ins that apply, then skills without reserved or repeated names", () => {
    const names = commandEntries({ harness: "claude", skills: [skill("review"), skill("operator"), skill("plan"), skill("orvo")] }).map((e) => e.name);
    expect(names).toEqual(["add-to-folder", "mcp", "operator", "whiteboard", "plan", "compact", "btw", "review"]);
    const full = commandEntries({ harness: "fx", canSaveDraft: true, orchestratorAllowed: true }).map((e) => e.name);
    expect(full).toContain("orchestrator");
    expect(full).toContain("draft");
    expect(full).not.toContain("btw");
    expect(commandEntries({ harness: "claude", remote: true, remotePlan: true }).map((e) => e.name)).toEqual(["plan", "compact"]);
    expect(commandEntries({ harness: "claude", remote: true, canSaveDraft: true }).map((e) => e.name)).toEqual(["draft", "compact"]);
    // A native command list keeps its own names.
    expect(commandEntries({ harness: "claude", nativeCommands: true, skills: [skill("plan", "native")] }).map((e) => e.name).filter((n) => n === "plan")).toHaveLength(2);
  });

  it("keeps the built-ins' order without a query and ranks matches with one", () => {
    const entries = commandEntries({ harness: "claude", skills: [skill("zeta"), skill("alpha")] });
    expect(filterCommands(entries, "").map((r) => r.entry.name).slice(-2)).toEqual(["alpha", "zeta"]);
    expect(filterCommands(entries, "cmp")[0].entry.name).toBe("compact");
    expect(filterCommands(entries, "pla")[0].entry.name).toBe("plan");
    expect(filterCommands(entries, "qqq")).toEqual([]);
    const many = Array.from({ length: 80 }, (_, i) => skill(`s${i}`));
    expect(filterCommands(many, "")).toHaveLength(50);
    expect(filterCommands(many, "", true)).toHaveLength(80);
  });
});

describe("the token under the caret", () => {
  it.each([
    ["/pl", 3, { kind: "slash", query: "pl", start: 0, end: 3 }],
    ["see /review:fast now", 16, { kind: "slash", query: "review:fast", start: 4, end: 16 }],
    ["fix @src/ma", 11, { kind: "mention", query: "src/ma", start: 4, end: 11 }],
    ["a/b", 3, null],
    ["/Upper", 6, null],
    ["/a/b", 4, null],
    ["> quoted /plan", 14, null],
    ["plain words", 5, null],
    [`@${"x".repeat(130)}`, 131, null],
  ])("%j at %i", (text, caret, want) => expect(tokenAtCaret(text, caret)).toEqual(want));

  it("reads native command names more freely", () => {
    expect(tokenAtCaret("/Review_2.x", 11, true)?.query).toBe("Review_2.x");
  });

  it("inserts a choice with one space and the caret after it", () => {
    expect(replaceToken("/pl", { start: 0, end: 3 }, "/plan")).toEqual({ text: "/plan ", caret: 6 });
    expect(replaceToken("see @ma and", { start: 4, end: 7 }, "@main.ts")).toEqual({ text: "see @main.ts and", caret: 13 });
  });
});

describe("mention labels and candidates", () => {
  it("labels a unique name by itself, repeated names by path, spaces as '-', clashes with ~n", () => {
    const rows = mentionCandidates([file("src/a.ts"), file("src/util.ts"), file("lib/util.ts"), file("my docs", true), file("my-docs", true)], "");
    const labels = new Map(rows.map((r) => [r.path, r.label]));
    expect(labels.get("/p/src/a.ts")).toBe("a.ts");
    expect(labels.get("/p/src/util.ts")).toBe("src/util.ts");
    expect(labels.get("/p/lib/util.ts")).toBe("lib/util.ts");
    // A path that is a valid label keeps it; the dashed form of another then takes "~2".
    expect(labels.get("/p/my-docs")).toBe("my-docs");
    expect(labels.get("/p/my docs")).toBe("my-docs~2");
  });

  it("shows 30 of 200 files without a query, shallowest and folders first", () => {
    const files = [
      ...Array.from({ length: 190 }, (_, i) => file(`deep/dir/f${String(i).padStart(3, "0")}.ts`)),
      ...Array.from({ length: 8 }, (_, i) => file(`top${i}.ts`)),
      file("deep", true),
      file("deep/dir", true),
    ];
    const rows = mentionCandidates(files, "");
    expect(rows).toHaveLength(30);
    expect(rows[0].relative).toBe("deep");
    expect(rows.slice(1, 9).map((r) => r.relative)).toEqual(Array.from({ length: 8 }, (_, i) => `top${i}.ts`));
    expect(rows[9].relative).toBe("deep/dir");
  });

  it("puts recent files and notes first, and drops files repeating a note's path", () => {
    const files = [file("a.md"), file("b/c.ts"), file("notes/todo.md")];
    const notes = [{ id: "n1", title: "Todo list", path: "/p/notes/todo.md", updatedAt: 2 }];
    expect(mentionCandidates(files, "", { recent: ["/p/b/c.ts"], notes }).map((r) => `${r.kind}:${r.relative}`)).toEqual(["note:/p/notes/todo.md", "file:b/c.ts", "file:b", "file:notes", "file:a.md", "file:notes/todo.md"]);
    expect(mentionCandidates(files, "todo/", { notes }).map((r) => r.kind)).toEqual(["note"]);
    expect(mentionTexts(false, "x")).toEqual({ empty: "No matching files or folders", label: "Files and folders" });
    expect(mentionTexts(true, "")).toEqual({ empty: "No files or notes found", label: "Files and notes" });
  });
});

describe("queue panel texts", () => {
  const m = (over: Record<string, unknown> = {}) => ({ id: "q", text: "", ...over });
  it("says why the queue waits", () => {
    expect(queueHeader("held", undefined, [m()])).toEqual({ text: HELD_DEFAULT, action: { label: "Resume", title: "Resume held message queue" } });
    expect(queueHeader("paused", undefined, [m()])?.text).toBe("Queue paused because you interrupted");
    expect(queueHeader("paused", undefined, [m({ error: "x" })])).toEqual({ text: "A message couldn't be sent", action: { label: "Retry", title: "Resume paused message queue" } });
    expect(queueHeader("steering", undefined, [m()])?.text).toBe("Stopping the current turn before steering");
    expect(queueHeader("active", undefined, [m()])).toBeNull();
    expect(queueHeader("active", undefined, [m()], "messages")?.text).toBe("Waiting to send");
  });
  it("labels rows by text, card or attachment count", () => {
    expect(queuedLabel(m({ text: "  go on " }))).toBe("go on");
    expect(queuedLabel(m({ noteCard: { title: "Plan notes" } }))).toBe("Plan notes");
    expect(queuedLabel(m({ attachments: [{}, {}] }))).toBe("2 attachments");
    expect(queuedLabel(m({ attachments: [{}] }))).toBe("1 attachment");
    // The reports read as the completion notices the window queues.
    expect(queuedLabel(m({ orvoSessionCompletion: { sessionId: "a", title: "3 session results", status: "completed", sessionCount: 3 } }))).toBe("3 sessions finished");
    expect(queuedLabel(m({ orvoSessionCompletion: { sessionId: "a", title: "Fix the build", status: "failed" } }))).toBe("Session failed: Fix the build");
  });
});

describe("plus menu", () => {
  it("offers upload (disabled for fx) and the modes; remote sessions only upload and plan", () => {
    const fx = plusMenuItems({ harness: "fx", onUpload: () => {} });
    expect(fx[0]).toMatchObject({ id: "upload", disabled: true });
    expect(fx[0].description).toMatch(/does not support attachments$/);
    expect(plusMenuItems({ harness: "claude", canSaveDraft: true, orchestratorAllowed: true }).map((i) => i.id)).toEqual(["upload", "plan", "operator", "whiteboard", "orchestrator", "draft"]);
    expect(plusMenuItems({ harness: "claude", remote: true, remotePlan: true }).map((i) => i.id)).toEqual(["upload", "plan"]);
    expect(plusMenuItems({ harness: "claude", remote: true }).map((i) => [i.id, i.description])).toEqual([["upload", "Update this machine’s host to attach files"]]);
  });

  it.each([
    [false, false, "Operator", "Give this thread access to Orvex", undefined],
    [true, false, "Turn off Operator access for this chat", "Enabled for this chat", false],
    [true, true, "Turn off Operator access for this chat", "Enabled for this chat", true],
  ])("describes Operator with access %s while busy %s", (operatorOn, busy, label, description, disabled) => {
    const operator = plusMenuItems({ harness: "claude", operatorOn, busy }).find((i) => i.id === "operator")!;
    expect(operator.label).toBe(label);
    expect(operator.description).toBe(description);
    expect(operator.disabled).toBe(disabled);
  });
});

describe("inbox card", () => {
  it("reads a GitLab pull request as a merge request and shows only six-digit colours", async () => {
    const { inboxKindLabel, labelColor, readInboxCard } = await import("./InboxCard");
    expect(`${inboxKindLabel({ kind: "pr", provider: "gitlab" })} · !42`).toBe("Merge request · !42");
    expect(inboxKindLabel({ kind: "pr", provider: "github" })).toBe("Pull request");
    expect(inboxKindLabel({ kind: "issue", provider: "linear" })).toBe("Issue");
    expect([labelColor("ff0000"), labelColor("#00FF00"), labelColor("red"), labelColor("#fff")]).toEqual(["#ff0000", "#00FF00", undefined, undefined]);
    expect(readInboxCard({ kind: "pr", identifier: "!1" })).toBeNull();
  });
});

describe("session folder choice", () => {
  const folder = (id: string, name: string, n = 1) => ({ id, name, sessionIds: Array.from({ length: n }, (_, i) => `${id}-${i}`), collapsed: false });
  it("lists the folders a name matches, then the row that creates it when no folder has exactly that name", () => {
    const folders = [folder("a", "Bugs", 2), folder("b", "Big ideas"), folder("c", "Docs")];
    const show = (q: string) => folderRows(folders, q).map((r) => (r.kind === "new" ? `new:${r.name}` : r.folder.name));
    expect(show("")).toEqual(["Bugs", "Big ideas", "Docs"]);
    expect(show("b")).toEqual(["Bugs", "Big ideas", "new:b"]);
    expect(show("  bugs ")).toEqual(["Bugs", "new:bugs"]);
    expect(show("Bugs")).toEqual(["Bugs"]);
    expect(folderRows([], "")).toEqual([]);
  });

  it("places the session in the chosen folder of its project, or in a new one", () => {
    localStorage.clear();
    placeSessionInFolder("s1", "/p", { kind: "new", name: "Release" });
    const [created] = readFolders("/p");
    expect(created).toMatchObject({ name: "Release", sessionIds: ["s1"] });
    placeSessionInFolder("s2", "/p", { kind: "existing", folderId: created.id });
    expect(readFolders("/p")[0].sessionIds).toEqual(["s1", "s2"]);
  });
});

describe("new skill", () => {
  it("proposes a slug of the typed query and refuses a name that is not one", async () => {
    const cases: [string, string][] = [
      ["PDF Tools!", "pdf-tools"],
      ["  --Deploy__to  prod-- ", "deploy-to-prod"],
      ["x".repeat(70), "x".repeat(64)],
      ["ü", ""],
    ];
    for (const [typed, slug] of cases) expect(slugifySkillName(typed)).toBe(slug);
    expect(isValidSkillName("pdf-tools")).toBe(true);
    expect(isValidSkillName("pdf--tools")).toBe(false);
    const written: [string, string][] = [];
    const fs = { homeDir: async () => "/home/me", createFolder: async () => undefined, writeFile: async (p: string, c: string) => void written.push([p, c]) };
    await expect(createSkillFile("/p", "!!!", "project", fs)).rejects.toThrow(BAD_SKILL_NAME);
    expect(BAD_SKILL_NAME).toBe("Use a lowercase name with letters, numbers, and hyphens.");
    expect(await createSkillFile("/p", "pdf-tools", "project", fs)).toBe("/p/.agents/skills/pdf-tools/SKILL.md");
    expect(await createSkillFile("~", "pdf-tools", "project", fs)).toBe("/home/me/.agents/skills/pdf-tools/SKILL.md");
    expect(written[0][1]).toBe("---\nname: pdf-tools\ndescription: Pdf Tools. Use when the user asks to pdf tools.\n---\n\n# Pdf Tools\n\n## Instructions\n\n");
  });
});

describe("where a new chat works", () => {
  type Calls = string[];
  const control = (name: string, on: boolean, calls: Calls) => ({ on, set: (v: boolean) => calls.push(`${name}:${v}`) });

  it.each([
    // [cloud on, remote on, offered, pick, current before, switches made]
    [false, false, true, "cloud", "local", ["cloud:true"]],
    [false, true, true, "cloud", "remote", ["remote:false", "cloud:true"]],
    [true, false, true, "remote", "cloud", ["cloud:false", "remote:true"]],
    [true, false, true, "local", "cloud", ["cloud:false"]],
    [false, true, true, "local", "remote", ["remote:false"]],
    [true, false, true, "cloud", "cloud", []],
  ] as const)("cloud %s, remote %s: picking %s", (cloudOn, remoteOn, withRemote, pick, current, switches) => {
    const calls: Calls = [];
    const cloud = control("cloud", cloudOn, calls);
    const remote = withRemote ? control("remote", remoteOn, calls) : undefined;
    expect(workInOptions(cloud, remote).current).toBe(current);
    pickWorkIn(pick, cloud, remote);
    expect(calls).toEqual(switches);
  });

  it("offers the places that apply, and nothing with one", () => {
    const cloud = { on: false, set: () => undefined };
    expect(workInOptions(cloud).options).toEqual(["local", "cloud"]);
    expect(workInOptions(undefined, cloud).options).toEqual(["local", "remote"]);
    expect(workInOptions().options).toEqual(["local"]);
  });
});
