import { describe, expect, it } from "vitest";
import {
  MORE_WORDS,
  WRITE_FIRST,
  improveBlockReason,
  improvePrompt,
  learnFromReply,
  protectedTokens,
  readImproveMemory,
  readImproveReply,
  readImproveSettings,
  ruleOffer,
  snoozedRule,
  withStandingRule,
  type ImproveContext,
} from "./promptImprove";

const context = (over: Partial<ImproveContext> = {}): ImproveContext => ({ projectName: "app", turns: "", settings: readImproveSettings(null), memory: readImproveMemory(null), projectKey: "/p/app", ...over });
const env = (replies: Record<string, string[]>, available = (p: string) => p in replies) => {
  const asked: string[] = [];
  return {
    asked,
    env: {
      isAvailable: (t: { provider: string }) => available(t.provider),
      run: async (t: { provider: string }, prompt: string) => {
        asked.push(t.provider + (prompt.includes("could not be used") ? " (corrected)" : ""));
        const next = replies[t.provider]?.shift();
        if (next === undefined) throw new Error("timed out");
        return next;
      },
      label: (p: string) => ({ claude: "Claude Code", codex: "Codex", opencode: "OpenCode" })[p] ?? p,
    },
  };
};

describe("the improver's draft rules", () => {
  it.each([
    ["", WRITE_FIRST],
    ["/plan   ", WRITE_FIRST],
    ["fix the bug", MORE_WORDS],
    ["/plan fix the login bug", null],
    ["please fix the login bug", null],
  ])("%j → %s", (draft, reason) => {
    expect(improveBlockReason(draft)).toBe(reason);
  });

  it("protects paths, mentions, URLs, IDs and code, not plain words", () => {
    const tokens = protectedTokens("Fix src/app/main.ts and @ana's note from https://x.io/a/b?c=1, see L-252 and #123, run `npm test` on README.md. [Image #1]");
    expect(tokens).toEqual(expect.arrayContaining(["src/app/main.ts", "@ana", "https://x.io/a/b?c=1", "L-252", "#123", "`npm test`", "README.md", "[Image #1]"]));
    expect(tokens).not.toContain("Fix");
  });

  it("reads a reply only when it keeps every protected token", () => {
    const draft = "fix the crash in src/ui/list.tsx please now";
    expect(readImproveReply("<prompt>Fix the crash in src/ui/list.tsx.</prompt>", draft)?.rewrite).toBe("Fix the crash in src/ui/list.tsx.");
    expect(readImproveReply("<PROMPT>\n```md\nFix the crash in src/ui/list.tsx.\n```\n</PROMPT>", draft)?.rewrite).toBe("Fix the crash in src/ui/list.tsx.");
    expect(readImproveReply("<prompt>Fix the crash in the list.</prompt>", draft)).toBeUndefined();
    expect(readImproveReply("Fix the crash in src/ui/list.tsx.", draft)).toBeUndefined();
    const learned = readImproveReply("<prompt>Fix src/ui/list.tsx</prompt><learned>\n- style: short\n- term: RL = the row list\nrule: never commit .env\nstyle: a\nstyle: b\nstyle: c\n</learned>", draft)?.learned;
    expect(learned).toEqual({ style: ["short", "a", "b"], term: ["RL = the row list"], rule: ["never commit .env"] });
  });
});

describe("a run", () => {
  it("gives a reply that drops a path one corrected retry, then goes to the next target", async () => {
    const draft = "/plan fix the crash in src/ui/list.tsx now";
    const { asked, env: e } = env({ claude: ["<prompt>Fix the crash.</prompt>", "<prompt>Still no path.</prompt>"], codex: ["<prompt>Fix the crash in src/ui/list.tsx.</prompt>"] });
    const out = await improvePrompt(draft, context(), [{ provider: "claude" }, { provider: "codex" }], e);
    expect(asked).toEqual(["claude", "claude (corrected)", "codex"]);
    expect(out).toMatchObject({ ok: true, text: "/plan Fix the crash in src/ui/list.tsx.", helper: "Codex", fallback: "Claude Code dropped part of your text" });
  });

  it("says why when every target fails, and that the text is unchanged", async () => {
    const { env: e } = env({ claude: [], codex: [] });
    const out = await improvePrompt("please fix the login bug now", context(), [{ provider: "claude" }, { provider: "codex" }], e);
    expect(out).toEqual({ ok: false, message: "Couldn't improve the prompt: Claude Code took too long, Codex took too long. Your text is unchanged." });
    const none = await improvePrompt("please fix the login bug now", context(), [{ provider: "opencode" }], env({}).env);
    expect(none).toEqual({ ok: false, message: "Couldn't improve the prompt: no AI helper is available. Your text is unchanged." });
  });

});

describe("learning and standing rules", () => {
  it("offers a rule asked for three times, and after Not now at six", () => {
    let memory = readImproveMemory(null);
    const learnRule = () => (memory = learnFromReply(memory, "/p/app", "app", { style: [], term: [], rule: ["never commit opencode.json"] }, []));
    learnRule();
    learnRule();
    expect(ruleOffer(memory, "/p/app", "/p/app")).toBeNull();
    learnRule();
    const offered = ruleOffer(memory, "/p/app", "/p/app");
    expect(offered?.count).toBe(3);
    memory.projects["/p/app"].rules[0] = snoozedRule(offered!);
    for (let i = 0; i < 2; i++) learnRule();
    expect(ruleOffer(memory, "/p/app", "/p/app")).toBeNull();
    learnRule();
    expect(ruleOffer(memory, "/p/app", "/p/app")?.count).toBe(6);
    expect(ruleOffer(memory, "/p/app", "relative/app")).toBeNull();
  });

  it("puts the rule at the end of the Standing rules section, keeping CR LF", () => {
    const file = "# Agents\r\n\r\n## Standing rules\r\n\r\n- keep tests fast\r\n\r\n## Style\r\n- tabs\r\n";
    expect(withStandingRule(file, "never  commit opencode.json")).toBe("# Agents\r\n\r\n## Standing rules\r\n\r\n- keep tests fast\r\n- never commit opencode.json\r\n\r\n## Style\r\n- tabs\r\n");
    expect(withStandingRule(file, "Keep tests fast.")).toBeNull();
    expect(withStandingRule("# Agents\n\n", "x y")).toBe("# Agents\n\n## Standing rules\n\n- x y\n");
    expect(withStandingRule("", "x y")).toBe("## Standing rules\n\n- x y\n");
    expect(withStandingRule("## Standing rules\n## Next\n", "x")).toBe("## Standing rules\n\n- x\n## Next\n");
  });

  it("reads broken storage as defaults", () => {
    expect(readImproveSettings("nonsense")).toEqual({ enabled: true, helper: null, instructions: "", learn: true, suggestRules: true });
    expect(readImproveSettings({ helper: { provider: "cursor" }, enabled: 0 }).helper).toBeNull();
    expect(readImproveMemory({ projects: { a: { rules: [{ text: " " }, { text: "x", count: -2 }] } } }).projects.a.rules).toEqual([{ text: "x", count: 1 }]);
  });
});
