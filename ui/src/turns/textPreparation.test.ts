// What the agent is sent for notes and skills a message names, through the
// real driver, the notes client and the skill source over the fake bridge.
import { setComposerSkillSource } from "../prompts";
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter, TurnRequest } from "../harness/types";
import { newSession } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createTurnDriver } from "./driver";
import { answerTurnChecks } from "./testing/checks";
import { invokedSkillNames, SKILLS_HEADER } from "./textPreparation";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;

function sent(harness = "codex") {
  const turns: TurnRequest[] = [];
  const adapter: HarnessAdapter = {
    id: harness,
    live: true,
    sendTurn: async (request) => void turns.push(request),
    cancelTurn: async () => undefined,
    stopSession: async () => undefined,
  };
  registerHarnessAdapter(adapter);
  const driver = createTurnDriver(sessionHostOf(workspaceStoreWith([newSession({ harness, cwd: "/p", id: "s1" })])));
  return { turns, driver };
}

const skill = (name: string, path: string) => ({ kind: "file", name, invocation: name, description: "", scope: "project", source: "agents", path });

beforeEach(() => {
  bridge = fake();
  answerTurnChecks(bridge);
  bridge.handle("list_project_files", () => []);
  bridge.handle("notes_list", () => [
    { id: "n1", slug: "release-plan", title: "Release plan", body: "Tag, build, ship." },
    { id: "n2", slug: "blank_title", title: " ", body: "No title here." },
  ]);
  bridge.handle("read_text_file", (a) => {
    if (a.path === "/p/.agents/skills/pdf-tools/SKILL.md") return "Use pdftotext.\r\nThen summarise.";
    throw new Error("gone");
  });
  setComposerSkillSource(() => ({ entries: [skill("pdf-tools", "/p/.agents/skills/pdf-tools/SKILL.md"), skill("lost", "/p/.agents/skills/lost/SKILL.md")], native: false }));
});
afterEach(() => setComposerSkillSource(null));

describe("text preparation", () => {
  it("appends each distinct mentioned note once, titled Untitled when its title is blank", async () => {
    const w = sent();
    w.driver.submitTurn("s1", "Follow @note/release-plan and @note/blank_title, again @note/release-plan; skip @note/unknown");
    await until(() => w.turns.length === 1);
    expect(w.turns[0].text).toBe(
      "Follow @note/release-plan and @note/blank_title, again @note/release-plan; skip @note/unknown" +
        '\n\n---\n\nReferenced note "Release plan":\n\nTag, build, ship.' +
        '\n\n---\n\nReferenced note "Untitled":\n\nNo title here.',
    );
  });

  it("puts invoked skills in front, says which file could not be read, and leaves the tool's own commands alone", async () => {
    const w = sent();
    w.driver.submitTurn("s1", "/pdf-tools read the report, /lost too, /pdf-tools again");
    await until(() => w.turns.length === 1);
    expect(w.turns[0].text).toBe(
      [SKILLS_HEADER, "", "## /pdf-tools\n\nUse pdftotext.\nThen summarise.", "", '## /lost\n\nSkill "lost" could not be read from /p/.agents/skills/lost/SKILL.md.', "", "---", "", "/pdf-tools read the report, /lost too, /pdf-tools again"].join("\n"),
    );
    w.driver.submitTurn("s1", "/review the diff");
    await until(() => w.turns.length === 2);
    expect(w.turns[1].text).toBe("/review the diff");
    setComposerSkillSource(() => ({ entries: [skill("pdf-tools", "/p/x")], native: true }));
    w.driver.submitTurn("s1", "/pdf-tools as the tool knows it");
    await until(() => w.turns.length === 3);
    expect(w.turns[2].text).toBe("/pdf-tools as the tool knows it");
  });

  it("sends a note card alone as \"Use this note.\" with the saved note's body", async () => {
    bridge.handle("notes_get", (a) => (a.id === "n1" ? { id: "n1", slug: "release-plan", title: "Release plan", body: "Tag, build, ship." } : null));
    const w = sent();
    expect(w.driver.submitTurn("s1", "", [], { noteCard: { id: "n1", slug: "release-plan", title: "Release plan" } })).toBe(true);
    await until(() => w.turns.length === 1);
    expect(w.turns[0].text).toBe('Use this note.\n\n---\nNote "Release plan":\n\nTag, build, ship.');
  });

  it.each([
    ["/pdf-tools at the start", ["pdf-tools"]],
    ["after a space /pdf-tools and\n/tools:review on a line", ["pdf-tools", "tools:review"]],
    ["a/pdf-tools, /pdf-tools. and\n> /pdf-tools quoted", []],
  ])("finds the invocations in %j", (text, names) => {
    expect(invokedSkillNames(text)).toEqual(names);
  });
});
