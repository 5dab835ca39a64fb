// The chat's tools in the real program, on a stored session: "/" opens the
// command list and a chosen command turns its mode on, the plus menu toggles
// a mode, the access and model pickers change the session, Ctrl+F finds in
// the conversation and selected answer text can be quoted into the composer.
// Screenshots are kept for a person to look at (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, invokeIn, openProgram, shot as screenshot, sql, storeWorkspace, waitFor, PAGE_LOADED } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "composer-project");
const ID = "composer-e2e";
let session;

// Menus fade in: the picture waits for the animation to end.
const shot = (name) => screenshot(name, 400);
const COMPOSER = `[data-composer="${ID}"]`;
const FIELD = `${COMPOSER} [data-composer-input]`;
const READY = [`!!document.querySelector('${FIELD}') && !document.getElementById('boot-splash')`, "the composer"];

const t0 = Date.parse("2026-12-20T10:00:00Z");
const record = {
  id: ID,
  cwd: project,
  harness: "claude",
  model: "claude:sonnet-4.6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Composer",
  blocks: [
    { id: "u1", role: "user", text: "Where is the parser?", startedAt: t0, durationMs: 3000 },
    { id: "a1", role: "assistant", text: "The parser lives in `src/parse.rs`; the lexer is beside it." },
    { id: "u2", role: "user", text: "And the tests?", startedAt: t0 + 60_000, durationMs: 2000 },
    { id: "a2", role: "assistant", text: "The parser tests are in `tests/parse.rs`." },
  ],
};

const text = (selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, [selector]);
const fieldValue = () => session.execute(`return document.querySelector(arguments[0]).value`, [FIELD]);

before(async () => {
  for (const file of ["src/parse.rs", "src/lex.rs", "tests/parse.rs", "README.md"]) {
    fs.mkdirSync(path.dirname(path.join(project, file)), { recursive: true });
    fs.writeFileSync(path.join(project, file), "// test\n");
  }
  session = await openProgram(PAGE_LOADED);
  await invokeIn(session, "session_upsert", { session: record });
  await invokeIn(session, "tasks_upsert", {
    task: { id: "task-ship", title: "Ship the parser", body: "Tag the release.", status: "todo", tags: ["release"], projectCwd: project, focusDays: [], archived: false },
  });
  await session.close();
  const { blocks: _b, ...row } = record;
  const snapshot = {
    tabs: [{ kind: "session", id: "tab-composer", layout: { type: "leaf", id: ID }, focusedId: ID, editorPanes: [], terminalPanes: [] }],
    sessions: [row],
    activeTabId: "tab-composer",
    projectCwd: project,
  };
  await storeWorkspace(snapshot);
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(READY);
});

after(async () => {
  if (!session) return;
  await session.close();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("'/' lists the commands; choosing one inserts it and turns its mode on", async () => {
  await session.click(FIELD);
  await session.typeKeys("/");
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-command-picker]')`), { what: "the command picker" });
  const names = await session.execute(`return [...document.querySelectorAll('${COMPOSER} [data-command]')].map((e) => e.dataset.command)`);
  // Built-ins in their order (a local chat may lead an orchestration run), then the skill catalog: the built-in skill alone here.
  assert.deepEqual(names, ["add-to-folder", "mcp", "operator", "whiteboard", "orchestrator", "plan", "draft", "compact", "btw", "create-skill"]);
  await shot("composer-commands");
  await session.typeKeys("pla");
  await waitFor(async () => (await session.execute(`return document.querySelector('${COMPOSER} [data-command-picker] [data-active] [data-command]')?.dataset.command`)) === "plan", { what: "plan as the active row" });
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await fieldValue()) === "/plan ", { what: "the inserted command" });
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-mode-chip="plan"]')`), { what: "the plan chip" });
  assert.equal(await session.execute(`return !!document.querySelector('${COMPOSER} [data-command-picker]')`), false);
  await session.typeKeys("Sketch the refactor");
  await shot("composer-plan-chip");
  // Turning the chip off removes the command word.
  await session.click(`${COMPOSER} [data-mode-chip="plan"] button`);
  await waitFor(async () => (await fieldValue()) === "Sketch the refactor", { what: "the text without /plan" });
});

test("'@' lists the project's files; a chosen one is inserted by its unique label", async () => {
  await session.execute(`const f = document.querySelector(arguments[0]); f.focus(); f.setSelectionRange(f.value.length, f.value.length);`, [FIELD]);
  await session.typeKeys(" @");
  // The four files and the two folders holding them, folders first at each depth.
  const listed = () => session.execute(`return [...document.querySelectorAll('${COMPOSER} [data-mention-picker] [data-mention]')].map((e) => e.dataset.mention).join(",")`);
  await waitFor(async () => (await listed()) === "src,tests,README.md,lex.rs,src/parse.rs,tests/parse.rs", { what: "the files and folders" }).catch(async (e) => {
    throw new Error(`${e.message}: ${await listed()}`);
  });
  await session.typeKeys("lex");
  await waitFor(async () => (await session.execute(`return [...document.querySelectorAll('${COMPOSER} [data-mention]')].map((e) => e.dataset.mention).join(",")`)) === "lex.rs", { what: "the matching file" });
  await shot("composer-mentions");
  await session.typeKeys("\uE004");
  await waitFor(async () => (await fieldValue()) === "Sketch the refactor @lex.rs ", { what: "the inserted mention" });
  await session.typeKeys("@parse");
  // Two files share the name: both are labelled by their paths.
  await waitFor(async () => (await session.execute(`return [...document.querySelectorAll('${COMPOSER} [data-mention]')].map((e) => e.dataset.mention).sort().join(",")`)) === "src/parse.rs,tests/parse.rs", { what: "two path labels" });
  await session.typeKeys("\uE00C");
  await waitFor(() => session.execute(`return !document.querySelector('${COMPOSER} [data-mention-picker]')`), { what: "the picker closed" });
});

test("the plus menu toggles one mode at a time", async () => {
  await session.click(`${COMPOSER} [data-plus-menu-trigger]`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-plus-item="operator"]')`), { what: "the plus menu" });
  const items = await session.execute(`return [...document.querySelectorAll('[data-plus-item]')].map((e) => [e.dataset.plusItem, e.getAttribute('aria-disabled') === 'true'])`);
  // Upload and the modes are offered.
  assert.deepEqual(items, [["upload", false], ["plan", false], ["operator", false], ["whiteboard", false], ["orchestrator", false], ["draft", false]]);
  await shot("composer-plus-menu");
  await session.click('[data-plus-item="operator"]');
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-mode-chip="operator"]')`), { what: "the operator chip" });
  await session.click(`${COMPOSER} [data-plus-menu-trigger]`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-plus-item="whiteboard"]')`), { what: "the plus menu again" });
  await session.click('[data-plus-item="whiteboard"]');
  await waitFor(
    () => session.execute(`return !!document.querySelector('${COMPOSER} [data-mode-chip="whiteboard"]') && !document.querySelector('${COMPOSER} [data-mode-chip="operator"]')`),
    { what: "whiteboard replacing operator" },
  );
  await session.click(`${COMPOSER} [data-mode-chip="whiteboard"] button`);
});

test("Draft keeps the message in the transcript without starting the agent; it can be edited back or removed", async () => {
  const SEND = `${COMPOSER} [data-composer-send]`;
  const DRAFT = `[data-chat-pane="${ID}"] [data-draft] `;
  const blocks = () => session.execute("return window.__orvexWorkspace.blocks(arguments[0]).map((b) => [b.text, !!b.draft])", [ID]);
  // The transcript glides to its new last message: a draft's button is pressed once it stands still.
  const pressWhenStill = async (selector) => {
    let top = null;
    await waitFor(async () => {
      const now = await session.execute("return document.querySelector(arguments[0]).getBoundingClientRect().top", [selector]);
      const still = now === top;
      top = now;
      return still;
    }, { what: `${selector} in place`, everyMs: 200 });
    await session.click(selector);
  };
  await session.execute(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [FIELD]);
  await session.typeKeys("Bump the version after the release");
  await session.click(`${COMPOSER} [data-plus-menu-trigger]`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-plus-item="draft"]')`), { what: "the Draft item" });
  await session.click('[data-plus-item="draft"]');
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-mode-chip="draft"]')`), { what: "the draft chip" });
  assert.equal(await session.execute("return document.querySelector(arguments[0]).getAttribute('aria-label')", [SEND]), "Save draft");
  await session.click(SEND);
  await waitFor(() => session.execute("return !!document.querySelector(arguments[0])", [DRAFT]), { what: "the draft in the transcript" });
  assert.deepEqual((await blocks()).at(-1), ["Bump the version after the release", true]);
  assert.equal(await fieldValue(), "");
  assert.equal(await session.execute("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]).busy", [ID]), false);
  assert.deepEqual(await session.execute("return [...document.querySelectorAll(arguments[0])].map((b) => b.getAttribute('aria-label'))", [`${DRAFT}[data-draft-footer] button`]), ["Remove draft", "Edit draft", "Send draft"]);
  // A chat holds one draft: the mode is no longer offered.
  assert.equal(await session.execute(`return !!document.querySelector('${COMPOSER} [data-mode-chip="draft"]')`), false);
  await shot("composer-draft-saved");
  // Remove drops it.
  await pressWhenStill(`${DRAFT}[aria-label="Remove draft"]`);
  await waitFor(async () => !(await blocks()).some(([, d]) => d), { what: "the draft removed" });
  assert.equal((await blocks()).length, 4);
  // "/draft" saves the text as a draft too; Edit takes it back into the composer.
  await session.execute(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [FIELD]);
  await session.typeKeys("/draft Bump the version after the release");
  await session.typeKeys(KEY.enter);
  await waitFor(() => session.execute("return !!document.querySelector(arguments[0])", [DRAFT]), { what: "the draft saved by /draft" });
  assert.deepEqual((await blocks()).at(-1), ["Bump the version after the release", true]);
  await pressWhenStill(`${DRAFT}[aria-label="Edit draft"]`);
  await waitFor(async () => (await fieldValue()) === "Bump the version after the release", { what: "the draft back in the composer" });
  assert.equal((await blocks()).some(([, d]) => d), false);
  await session.execute(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [FIELD]);
  await session.typeKeys("\uE003");
  assert.equal((await blocks()).length, 4);
});

test("the access and model pickers change the session's next turn", async () => {
  assert.match(await text(`${COMPOSER} [data-access-picker-trigger]`), /Supervised/);
  await session.click(`${COMPOSER} [data-access-picker-trigger]`);
  await waitFor(() => session.execute(`return document.querySelectorAll('[data-access-mode]').length === 4`), { what: "the access menu" });
  await shot("composer-access");
  await session.click('[data-access-mode="full-access"]');
  await waitFor(async () => (await session.execute(`return document.querySelector('${COMPOSER} [data-access-picker-trigger]').dataset.mode`)) === "full-access", { what: "full access" });
  // The focus is back in the field.
  await waitFor(() => session.execute(`return document.activeElement === document.querySelector(arguments[0])`, [FIELD]), { what: "the field focused" });

  await session.click(`${COMPOSER} [data-model-picker-trigger]`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-model-row]')`), { what: "the model menu" });
  await session.click("[data-model-row]");
  // The list is Claude Code's own once the catalogue probe answered; any other usable model will do.
  const other = `[data-model-option^="claude:"]:not([aria-disabled]):not([aria-selected="true"])`;
  await waitFor(() => session.execute(`return !!document.querySelector('${other}')`), { what: "the model list", timeoutMs: 20000 });
  // The probe may still replace the built-in list: choose once the list held for a second.
  let seen = "";
  await waitFor(async () => {
    const now = JSON.stringify(await session.execute(`return [...document.querySelectorAll('[data-model-option]')].map((e) => e.dataset.modelOption)`));
    const held = now === seen;
    seen = now;
    return held;
  }, { what: "the model list to settle", timeoutMs: 40000, everyMs: 1000 });
  await shot("composer-models");
  const [chosen, name] = await session.execute(`const o = document.querySelector('${other}'); return [o.dataset.modelOption, o.querySelector('.composer-menu-label').textContent];`);
  await session.click(`[data-model-option="${chosen}"]`);
  await waitFor(async () => (await text(`${COMPOSER} [data-model-picker-trigger]`)).includes(name.replace(/^Claude /, "")), { what: "the new model on the trigger" });
  // Both choices are the session's and are stored with it.
  await waitFor(
    () => {
      const row = sql(`SELECT runtime_mode || ' ' || model FROM sessions WHERE id = '${ID}'`);
      return row === `full-access ${chosen}`;
    },
    { what: "the stored choices", timeoutMs: 10000 },
  );
});

test("at the first window size and in narrower panes the toolbar keeps Send, the model and the permission mode in sight, with nothing clipped", async () => {
  await session.click(FIELD);
  await session.typeKeys("draft text");
  const measure = () => session.execute(`
    const bar = document.querySelector('${COMPOSER} .composer-toolbar');
    const box = bar.getBoundingClientRect();
    const seen = (css) => {
      const e = bar.querySelector(css);
      if (!e) return "missing";
      const r = e.getBoundingClientRect();
      if (r.width === 0 || getComputedStyle(e).visibility === "hidden") return "hidden";
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.right > window.innerWidth) return "clipped";
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return hit && e.contains(hit) ? "shown" : "covered";
    };
    return { width: Math.round(box.width), overflow: bar.scrollWidth - bar.clientWidth, send: seen('[data-composer-send]'), model: seen('[data-model-picker-trigger]'), access: seen('[data-access-picker-trigger]'),
             modelText: bar.querySelector('[data-model-picker-trigger]')?.textContent ?? null };`);
  try {
    // The first window size, a narrower window, and a chat pane only 180 px wide (as a split or a narrow window gives it).
    // At the window's smallest width the columns beside the chat give way so the chat keeps its room.
    for (const [width, pane] of [[1200, null], [900, null], [720, null], [1200, 180]]) {
      await session.windowRect({ x: 0, y: 0, width, height: 800 });
      await waitFor(async () => (await session.execute("return window.innerWidth")) <= width, { what: `the window ${width} wide` });
      await session.execute(`document.querySelector('${COMPOSER}').style.width = arguments[0]`, [pane ? `${pane}px` : ""]);
      const shown = await waitFor(async () => { const m = await measure(); return m.send === "shown" && m.model === "shown" && m.access === "shown" && m.overflow <= 1 && m; }, { what: `the toolbar at ${width}` })
        .catch(async (e) => {
          await shot(`composer-toolbar-${width}-${pane}`);
          throw new Error(`${e.message}: ${JSON.stringify(await measure())}`);
        });
      assert.ok(!/^\S{1,3}$/.test(shown.modelText.trim()), `the model's name is cut: ${shown.modelText}`);
      if (width === 720) {
        const columns = await session.execute(`return { chat: Math.round(document.querySelector('${COMPOSER}').closest('[data-session-pane]').getBoundingClientRect().width),
          rail: !!document.querySelector('[data-project-rail]'), compactRail: !!document.querySelector('.compact-project-rail'), sessions: !!document.querySelector('.sidebar-frame .sidebar-panel'), changes: !!document.querySelector('[data-side-panel]') }`);
        assert.ok(columns.chat >= 340, `the chat pane is ${columns.chat} px wide`);
        assert.deepEqual({ ...columns, chat: undefined }, { chat: undefined, rail: false, compactRail: true, sessions: true, changes: false });
      }
      await shot(`composer-toolbar-${width}-${pane}`);
      // What gave way is behind "More controls", in a row of its own.
      if (pane) {
        await session.click(`${COMPOSER} [data-composer-more]`);
        await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-composer-more-row] [data-setting-pill], ${COMPOSER} [data-composer-more-row] .composer-pill')`), { what: "the row of more controls" });
        await shot("composer-toolbar-more");
        await session.click(`${COMPOSER} [data-composer-more]`);
      }
      // Send is reachable by keyboard too.
      await session.execute(`document.querySelector('${COMPOSER} [data-composer-send]').focus()`);
      assert.equal(await session.execute(`return document.activeElement?.matches('${COMPOSER} [data-composer-send]') ?? false`), true);
    }
  } finally {
    await session.windowRect({ x: 0, y: 0, width: 1600, height: 1000 });
    await session.execute(`document.querySelector('${COMPOSER}').style.width = ""`);
    await session.execute(`const f = document.querySelector('${FIELD}'); Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(f, ""); f.dispatchEvent(new Event("input", { bubbles: true }));`);
  }
});

test("'/add-to-folder' places the session in a sidebar folder and sends the rest", async () => {
  await session.execute(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [FIELD]);
  await session.typeKeys("/add-to-folder");
  await session.typeKeys(" ");
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-folder-picker]')`), { what: "the folder picker" });
  assert.equal(await text(`${COMPOSER} [data-folder-picker] .composer-picker-empty`), "Type a name to create the first folder");
  await session.typeKeys("Release");
  await waitFor(async () => (await text(`${COMPOSER} [data-folder-picker] [data-folder-new]`)) === "Create “Release”", { what: "the create row" });
  await shot("composer-folder-picker");
  await session.typeKeys(KEY.enter);
  await waitFor(() => session.execute(`return !document.querySelector('${COMPOSER} [data-folder-picker]')`), { what: "the picker closed" });
  const folders = await session.execute(`return JSON.parse(localStorage.getItem("orvex.sessionFolders") || "{}")`);
  assert.deepEqual(Object.values(folders).flat().map((f) => [f.name, f.sessionIds]), [["Release", [ID]]]);
  // The command stays in the field; the next send would send only what follows it.
  await waitFor(() => session.execute(`return document.activeElement === document.querySelector(arguments[0])`, [FIELD]), { what: "the field focused again" });
  await session.execute(`const f = document.querySelector(arguments[0]); f.select();`, [FIELD]);
  await session.typeKeys("\uE003");
});

test("'New skill' writes a starter SKILL.md, refusing a name that is not one", async () => {
  await session.typeKeys("/rel");
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-new-skill]')`), { what: "the New skill button" });
  await session.click(`${COMPOSER} [data-new-skill]`);
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute('aria-label') === 'Skill name'`), { what: "the skill name field" });
  assert.equal(await session.execute(`return document.activeElement.value`), "rel");
  await session.execute(`document.activeElement.select()`);
  await session.typeKeys("!!!");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await text(`${COMPOSER} [data-new-skill] [role="alert"]`)) === "Use a lowercase name with letters, numbers, and hyphens.", { what: "the refusal" });
  await shot("composer-new-skill");
  await session.execute(`document.activeElement.select()`);
  await session.typeKeys("Release Notes");
  await session.click(`${COMPOSER} [data-new-skill-create]`);
  const skill = path.join(project, ".agents/skills/release-notes/SKILL.md");
  await waitFor(() => fs.existsSync(skill), { what: "the skill file" });
  assert.match(fs.readFileSync(skill, "utf8"), /^---\nname: release-notes\ndescription: Release Notes\. Use when the user asks to release notes\.\n---\n\n# Release Notes\n/);
  // The token left the field and the new file is open.
  await waitFor(async () => (await fieldValue()) === "", { what: "the token removed" });
  await waitFor(() => session.execute(`return [...document.querySelectorAll('.editor-pane-tab')].some((t) => t.textContent.includes('SKILL.md'))`), { what: "the skill open in an editor" });
  await shot("composer-skill-open");
});

test("'/mcp' opens the MCP server picker, which Escape closes", async () => {
  await session.click(FIELD);
  await session.typeKeys("/mcp");
  await session.typeKeys(KEY.enter);
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-mcp-picker]')`), { what: "the MCP picker" });
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute('aria-label') === 'Search MCP servers'`), { what: "its search field" });
  await waitFor(async () => (await text(`${COMPOSER} [data-mcp-picker] .composer-picker-empty`)) !== "Checking MCP servers…", { what: "the discovery's answer" });
  await shot("composer-mcp-picker");
  await session.typeKeys("\uE00C");
  await waitFor(() => session.execute(`return !document.querySelector('${COMPOSER} [data-mcp-picker]') && document.activeElement === document.querySelector(arguments[0])`, [FIELD]), { what: "the picker closed" });
  await session.typeKeys("Sketch the refactor");
});

// The "!" picker of saved prompts waits for the core's prompt store; "#" reads the task store.
test("'#' inserts a Todo task of the project", async () => {
  await session.typeKeys(" #ship");
  await waitFor(() => session.execute(`return !!document.querySelector('${COMPOSER} [data-task-picker] [data-task="task-ship"]')`), { what: "the task" });
  assert.match(await text(`${COMPOSER} [data-task-picker]`), /This project/);
  await shot("composer-tasks");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await fieldValue()).endsWith("refactor Task: Ship the parser\n\nTags: #release\n\nTag the release.\n\n"), { what: "the task's text" });
});

test("Ctrl+F finds in the conversation and steps through the matches", async () => {
  // Two prompts: the navigator has a mark for each (drawn once the pane is 58rem wide).
  assert.deepEqual(await session.execute(`return [...document.querySelectorAll('[data-chat-pane="${ID}"] [data-prompt-mark]')].map((m) => m.dataset.promptMark)`), ["u1", "u2"]);
  await session.click(`[data-chat-pane="${ID}"] .agent-transcript`);
  await session.pressKeys([KEY.control], "f");
  await waitFor(() => session.execute(`return document.activeElement?.matches('[data-find-bar] input') ?? false`), { what: "the focused find bar" });
  await session.typeKeys("parser");
  await waitFor(async () => (await text("[data-find-status]")) === "1 of 3", { what: "three matches" });
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await text("[data-find-status]")) === "2 of 3", { what: "the second match" });
  await waitFor(() => session.execute(`return !!document.querySelector('[data-transcript-search-current="true"]')`), { what: "the current match marked" });
  // Every painted match is the query, in the three blocks.
  const painted = await session.execute(`return [...(CSS.highlights.get("orvex-transcript-search-match") ?? [])].map((r) => r.toString().toLowerCase())`);
  assert.deepEqual([...new Set(painted)], ["parser"]);
  await shot("chat-find");
  await session.typeKeys("\uE00C");
  await waitFor(() => session.execute(`return !document.querySelector('[data-find-bar]')`), { what: "the find bar closed" });
});

test("text selected in an answer can be quoted into the composer", async () => {
  await session.execute(`
    const answer = document.querySelector('[data-chat-pane="${ID}"] [data-selectable-agent-response="a2"] p');
    const range = document.createRange();
    range.selectNodeContents(answer);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-selection-toolbar="a2"]')`), { what: "the selection toolbar" });
  const actions = await session.execute(`return [...document.querySelectorAll('[data-selection-action]')].map((b) => b.dataset.selectionAction)`);
  assert.deepEqual(actions, ["copy", "chat", "task", "bookmark", "notes", "prompts", "phone"]);
  await shot("chat-selection");
  await session.click('[data-selection-action="chat"]');
  await waitFor(async () => (await fieldValue()).endsWith("\n\n> The parser tests are in tests/parse.rs.\n\n"), { what: "the quote after the draft" });
  assert.equal(await session.execute(`return !!document.querySelector('[data-selection-toolbar]')`), false);
});

test("'/btw' opens the side questions over the chat with the question asked", async () => {
  await session.execute(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [FIELD]);
  await session.typeKeys("/btw Where are the tests?");
  await session.typeKeys(KEY.enter);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-side-question-sheet="${ID}"]')`), { what: "the side-question sheet" });
  // The thread is stored on the turn and runs (no model answers this file's agent: the real answer is
  // the chat file's); Stop ends the run.
  await waitFor(() => session.execute(`return !!document.querySelector('[data-side-question-sheet] [data-side-question-tab]')`), { what: "the question's tab" });
  const running = `!!document.querySelector('[data-side-question-sheet] .btw-sheet-composer [aria-label="Stop"]')`;
  const settled = `!!document.querySelector('[data-side-question-sheet] .btw-error') || !!document.querySelector('[data-side-question-sheet] [data-chat-message-role="assistant"]')`;
  await waitFor(() => session.execute(`return ${running} || ${settled}`), { what: "the thread running or settled", timeoutMs: 30000 });
  if (await session.execute(`return ${running}`)) await session.execute(`document.querySelector('[data-side-question-sheet] .btw-sheet-composer [aria-label="Stop"]').click()`);
  await waitFor(async () => !(await session.execute(`return ${running}`)), { what: "the run ended" });
  const tab = await text("[data-side-question-tab]");
  assert.match(tab, /Where are the tests\?/);
  assert.equal(await fieldValue(), "");
  await shot("chat-side-question");
  await session.execute(`document.querySelector('[aria-label="Back to the conversation"]').click()`);
  await waitFor(() => session.execute(`return !document.querySelector('[data-side-question-sheet]')`), { what: "the sheet closed" });
});
