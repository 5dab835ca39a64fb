// The skill catalog over the fake bridge: the merge with the built-in skill,
// the switched-off list, the tools that publish their own commands, the
// cache's generations, and what the composers and the message pipeline get.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter } from "../harness/types";
import { composerSkills } from "../prompts";
import { SKILLS_CHANGE_EVENT } from "../composer";
import { skillsBlock, SKILLS_HEADER } from "../turns";
import { BUILTIN_SKILL } from "./builtin";
import { installComposerSkills } from "./composerSource";
import { cachedSkills, DISABLED_SKILLS_KEY, getSkills, invalidateSkills, readDisabledSkillPaths, saveDisabledSkillPaths, splitSkillTokens, SKILL_PREFERENCES_FAILED, type SkillRecord } from "./catalog";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let records: SkillRecord[];
let calls: Record<string, unknown>[];

const rec = (name: string, source: string, path = `/p/.${source}/skills/${name}/SKILL.md`): SkillRecord => ({ name, description: "", path, scope: "project", source });

beforeEach(() => {
  bridge = fake();
  localStorage.clear();
  invalidateSkills();
  records = [];
  calls = [];
  bridge.handle("list_skills", (a) => {
    calls.push(a);
    return records;
  });
});

describe("skill catalog", () => {
  it("puts .agents skills before the built-in one, which wins over other tools' skills of its name", async () => {
    records = [rec("create-skill", "claude"), rec("pdf-tools", "agents"), rec("zeta", "cursor")];
    const list = await getSkills({ harness: "codex", cwd: "/p" });
    expect(list.map((e) => `${e.kind}:${e.name}`)).toEqual(["file:pdf-tools", "builtin:create-skill", "file:zeta"]);
    invalidateSkills();
    records = [rec("create-skill", "agents"), rec("create-skill", "claude")];
    const replaced = await getSkills({ harness: "codex", cwd: "/p" });
    expect(replaced.map((e) => `${e.kind}:${e.source}`)).toEqual(["file:agents"]);
  });

  it("sends the switched-off paths, drops them again, and reads a broken preference as none", async () => {
    records = [rec("a", "agents"), rec("b", "agents")];
    await getSkills({ harness: "codex", cwd: "/p" });
    expect(calls[0]).toEqual({ cwd: "/p", disabledPaths: null });
    const heard = vi.fn();
    window.addEventListener(SKILLS_CHANGE_EVENT, heard);
    saveDisabledSkillPaths(["/p/.agents/skills/b/SKILL.md"]);
    window.removeEventListener(SKILLS_CHANGE_EVENT, heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(cachedSkills({ harness: "codex", cwd: "/p" })).toBeNull();
    const list = await getSkills({ harness: "codex", cwd: "/p/" });
    expect(calls[1]).toEqual({ cwd: "/p/", disabledPaths: ["/p/.agents/skills/b/SKILL.md"] });
    expect(list.map((e) => e.name)).toEqual(["a", "create-skill"]);
    for (const raw of ["{", "{}", "3"]) {
      localStorage.setItem(DISABLED_SKILLS_KEY, raw);
      expect(readDisabledSkillPaths()).toEqual([]);
    }
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    expect(() => saveDisabledSkillPaths([])).toThrow(SKILL_PREFERENCES_FAILED);
    setItem.mockRestore();
  });

  it("keeps the built-in skill alone after a failed scan, merges overlapping loads and ignores a superseded answer", async () => {
    bridge.handle("list_skills", () => {
      throw new Error("no");
    });
    expect(await getSkills({ harness: "codex", cwd: "/q" })).toEqual([BUILTIN_SKILL]);

    let release!: (r: SkillRecord[]) => void;
    bridge.handle("list_skills", () => new Promise<SkillRecord[]>((r) => (release = r)));
    const first = getSkills({ harness: "codex", cwd: "/r" }, { refresh: true });
    const second = getSkills({ harness: "codex", cwd: "/r" });
    await until(() => !!release);
    const late = release;
    expect(getSkills({ harness: "codex", cwd: "/r" }, { refresh: true })).toBe(first);
    invalidateSkills("/r");
    const newer = getSkills({ harness: "codex", cwd: "/r" });
    await until(() => release !== late);
    release([rec("new", "agents")]);
    late([rec("old", "agents")]);
    expect((await newer).map((e) => e.name)).toEqual(["new", "create-skill"]);
    expect(second).toBe(first);
    expect((await first).map((e) => e.name)).toEqual(["new", "create-skill"]);
    expect(cachedSkills({ harness: "codex", cwd: "/r" })!.map((e) => e.name)).toEqual(["new", "create-skill"]);
  });

  it("uses a tool's own command list, reuses it for 30 seconds and never expands it", async () => {
    let discovered = 0;
    const adapter: HarnessAdapter = {
      id: "pi",
      live: true,
      sendTurn: async () => undefined,
      commands: { discover: async () => [{ name: "pdf-tools", invocation: "pdf-tools", description: "", scope: "user", source: "skill" }].map((c) => ({ ...c, n: ++discovered })) },
    } as HarnessAdapter;
    registerHarnessAdapter(adapter);
    const ctx = { harness: "pi", cwd: "/p", sessionId: "s1" };
    const list = await getSkills(ctx);
    expect(list.map((e) => e.kind)).toEqual(["native"]);
    await getSkills(ctx);
    expect(discovered).toBe(1);
    expect(calls).toHaveLength(0);
    const off = installComposerSkills();
    expect(composerSkills({ id: "s1", harness: "pi", cwd: "/p" }).native).toBe(true);
    expect(await skillsBlock("/pdf-tools now", { id: "s1", harness: "pi", cwd: "/p" })).toBe("");
    off();
  });

  it("feeds the composers, and names Claude's own skills for interactive Claude", async () => {
    records = [rec("pdf-tools", "claude", "/p/.claude/skills/pdf-tools/SKILL.md"), rec("lint", "agents", "/p/.agents/skills/lint/SKILL.md")];
    bridge.handle("read_text_file", (a) => `body of ${String(a.path)}`);
    const off = installComposerSkills();
    const session = { id: "s1", harness: "claude", cwd: "/p" };
    expect(composerSkills(session).entries).toEqual([BUILTIN_SKILL]);
    await until(() => composerSkills(session).entries.length === 3);
    expect(composerSkills(session)).toBe(composerSkills(session));
    const block = await skillsBlock("/pdf-tools and /lint", { ...session, claudeLoadsSkills: true });
    expect(block).toBe(
      [
        SKILLS_HEADER,
        "",
        '## /pdf-tools\n\nClaude Code already has this skill. Load it with your Skill tool ("pdf-tools") and follow it. If the tool can\'t load it, read /p/.claude/skills/pdf-tools/SKILL.md.',
        "",
        "## /lint\n\nbody of /p/.agents/skills/lint/SKILL.md",
        "",
        "---",
      ].join("\n"),
    );
    expect(await skillsBlock("/pdf-tools", session)).toContain("body of /p/.claude/skills/pdf-tools/SKILL.md");
    // A change of the skills reloads the file-skill lists the composers use.
    records = [rec("lint", "agents", "/p/.agents/skills/lint/SKILL.md")];
    window.dispatchEvent(new CustomEvent(SKILLS_CHANGE_EVENT));
    await until(() => composerSkills(session).entries.length === 2);
    off();
  });
});

describe("skill tokens", () => {
  it("cuts out the known invocations, joining neighbouring runs of a kind", () => {
    const known = new Set(["pdf-tools", "tools:review"]);
    expect(splitSkillTokens("", known)).toEqual([]);
    expect(splitSkillTokens("/pdf-tools x", new Set())).toEqual([{ text: "/pdf-tools x", skill: false }]);
    expect(splitSkillTokens("/pdf-tools then /other and\n/tools:review", known)).toEqual([
      { text: "/pdf-tools", skill: true },
      { text: " then /other and\n", skill: false },
      { text: "/tools:review", skill: true },
    ]);
    expect(splitSkillTokens("a/pdf-tools /pdf-tools.\n   > /pdf-tools", known)).toEqual([{ text: "a/pdf-tools /pdf-tools.\n   > /pdf-tools", skill: false }]);
  });
});
