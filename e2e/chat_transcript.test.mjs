// Session panes show their transcripts in the real program: stored sessions
// (saved through session_upsert) open as tabs of a stored workspace, their
// answers render as markdown with code highlighted by the worker under the
// page policy, a mermaid diagram is drawn, and a screenshot of each pane is
// kept for a person to look at (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, PAGE_LOADED, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const work = E2E_WORK;
const project = path.join(work, "chat-project");
let session;

const leaf = (id) => ({ type: "leaf", id });
const WORKSPACE = ["!!document.querySelector('[data-workspace-tab][data-active] [data-chat-pane]') && !document.getElementById('boot-splash')", "the chat pane"];

const t0 = Date.parse("2026-12-20T10:00:00Z");
const turn = (n, answer, extra = []) => [
  { id: `u${n}`, role: "user", text: `Question number ${n}`, startedAt: t0 + n * 60_000, durationMs: 4_000 + n * 1000 },
  ...extra,
  { id: `a${n}`, role: "assistant", text: answer },
];

const richAnswer = [
  "Here is the change in **`src/x.rs`**:",
  "",
  "```10:1:src/x.rs",
  "fn main() {",
  '    println!("hello");',
  "}",
  "```",
  "",
  "And the flow:",
  "",
  "```mermaid",
  "graph TD",
  "  A[Start] --> B{Works?}",
  "  B -- yes --> C[Ship]",
  "  B -- no --> D[Fix]",
  "```",
  "",
  "Steps:",
  "",
  "- read the file",
  "  - then the tests",
  "",
  "1. build",
  "2. ship",
  "",
  "| File | Lines |",
  "| --- | ---: |",
  "| src/x.rs | 3 |",
  "",
  "![remote](https://example.com/a.png) <script>window.__bad = 1</script>",
].join("\n");

const rich = {
  id: "chat-rich",
  cwd: project,
  harness: "claude",
  model: "claude-sonnet-4-6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Rich transcript",
  blocks: [
    ...turn(1, "Sure, I looked around first.", [
      { id: "r1", role: "reasoning", text: "Let me read the file." },
      { id: "t1", role: "tool", text: "Read src/x.rs", tool: { callId: "c1", kind: "read", title: "Read src/x.rs", status: "completed", detail: "fn main() {}" } },
      { id: "t2", role: "tool", text: "Run cargo test", tool: { callId: "c2", kind: "execute", title: "Run cargo test", status: "completed", detail: "test result: ok. 3 passed" } },
    ]),
    ...turn(2, richAnswer),
    { id: "u3", role: "user", text: "Now tidy up, see https://github.com/orvex/demo/issues/12 for the list", startedAt: t0 + 300_000 },
    { id: "r3", role: "reasoning", text: "First the tasks, then the code." },
    { id: "o3", role: "tool", text: "Run orvex app tasks.list", tool: { callId: "c4", kind: "execute", title: "Run orvex app tasks.list", status: "completed" } },
    {
      id: "e3",
      role: "tool",
      text: "Edit src/x.rs",
      tool: {
        callId: "c5",
        kind: "edit",
        title: "Edit src/x.rs",
        status: "completed",
        preview: { kind: "write", path: `${project}/src/x.rs`, additions: 2, deletions: 1, lines: [
          { kind: "context", number: 1, text: "fn main() {" },
          { kind: "del", number: 2, text: '    println!("hello");' },
          { kind: "add", number: 2, text: '    // Greets the world' },
          { kind: "add", number: 3, text: '    println!("hello, world");' },
          { kind: "context", number: 4, text: "}" },
        ] },
      },
    },
    { id: "p3", role: "approval", text: "Run rm -rf build", tool: { callId: "c3", kind: "execute", title: "Run rm -rf build", status: "pending" }, approval: { requestId: "req-3", sessionScopeHint: "rm in this chat" } },
  ],
};

// The first answer is a review with two findings.
Object.assign(rich.blocks.find((b) => b.id === "a1"), {
  review: {
    repo: "orvex/demo",
    prNumber: 7,
    issues: [
      { id: "f1", title: "Unused import", path: "src/x.rs", body: "`std::fs` is never used." },
      { id: "f2", title: "", path: "src/lib.rs", body: "This returns before the lock is released." },
    ],
  },
});

const long = {
  id: "chat-long",
  cwd: project,
  harness: "codex",
  model: "gpt-5",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Long transcript",
  blocks: Array.from({ length: 25 }, (_, i) => turn(i + 1, `Answer ${i + 1}: done with item ${i + 1}.`)).flat(),
};

// A chat branched from another one (the fork's separator follows the copied turns), then handed from Claude Code to Codex.
const marks = {
  id: "chat-marks",
  cwd: project,
  harness: "codex",
  model: "gpt-5",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Marked separators",
  blocks: [
    ...turn(1, "Looked into it."),
    {
      id: "m0",
      role: "system",
      text: "Branched from Rich transcript",
      branchOrigin: { sessionId: "chat-marks", sourceSessionId: "chat-rich", sourceTitle: "Rich transcript", harness: "claude", mode: "native", status: "done" },
    },
    { id: "m1", role: "handoff", text: "", handoff: { from: "claude", to: "codex", status: "ready" } },
    ...turn(2, "Carrying on with Codex."),
  ],
};

before(async () => {
  fs.mkdirSync(path.join(project, "src"), { recursive: true });
  fs.writeFileSync(path.join(project, "src", "x.rs"), 'fn main() {\n    println!("hello");\n}\n');
  session = await openProgram(PAGE_LOADED);
  for (const record of [rich, long, marks]) await invokeIn(session, "session_upsert", { session: record });
  await session.close();
  const snapshot = {
    tabs: [
      { kind: "session", id: "tab-rich", layout: leaf("chat-rich"), focusedId: "chat-rich", editorPanes: [], terminalPanes: [] },
      { kind: "session", id: "tab-long", layout: leaf("chat-long"), focusedId: "chat-long", editorPanes: [], terminalPanes: [] },
      { kind: "session", id: "tab-marks", layout: leaf("chat-marks"), focusedId: "chat-marks", editorPanes: [], terminalPanes: [] },
    ],
    sessions: [rich, long, marks].map(({ blocks: _b, ...r }) => r),
    activeTabId: "tab-rich",
    projectCwd: project,
  };
  await storeWorkspace(snapshot);
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(WORKSPACE);
});

after(async () => {
  if (session) await session.close();
});

const pane = (id) => `[data-chat-pane="${id}"]`;

test("a stored session's transcript renders: folds, markdown, highlighted code and a diagram", async () => {
  const p = pane("chat-rich");
  await waitFor(() => session.execute(`return document.querySelectorAll('${p} [data-transcript-turn]').length === 3`), { what: "three turns" });
  // Code highlighted by the worker: tokens carry their colours.
  await waitFor(() => session.execute(`return !!document.querySelector('${p} .markdown-code-token[style*="--sdm-c"]')`), { what: "highlighted tokens", timeoutMs: 20000 });
  await waitFor(() => session.execute(`return !!document.querySelector('${p} [data-mermaid-diagram] svg')`), { what: "the mermaid diagram", timeoutMs: 20000 });
  // The code header's icon is the file icon theme's picture for the fence's file.
  await waitFor(() => session.execute(`const img = document.querySelector('${p} [data-code-path]')?.closest('[data-streamdown="code-block"]').querySelector('[data-file-icon] img'); return !!img && img.complete && img.naturalWidth > 0`), { what: "the code header's file icon", timeoutMs: 20000 });
  // Lists keep their markers (the base style reset removes them everywhere else).
  const markers = await session.execute(`return [...document.querySelectorAll('${p} .agent-markdown :is(ul, ol)')].map((l) => getComputedStyle(l).listStyleType)`);
  assert.deepEqual(markers, ["disc", "circle", "decimal"]);
  await shot("chat-rich");
  const facts = await session.execute(`
    const root = document.querySelector('${p}');
    return {
      pathButton: root.querySelector('[data-code-path]')?.textContent,
      icon: root.querySelector('[data-code-path]')?.closest('[data-streamdown="code-block"]').querySelector('[data-file-icon]').dataset.fileIcon,
      counter: root.querySelector('[data-code-path]')?.closest('[data-streamdown="code-block"]').querySelector('code').style.counterReset,
      blocked: [...root.querySelectorAll('[data-blocked-image-source]')].map((e) => e.textContent),
      scripts: root.querySelectorAll('script').length,
      bad: window.__bad === 1,
      fold: root.querySelector('[data-work-fold]')?.getAttribute('aria-label'),
      tables: root.querySelectorAll('[data-streamdown="table"]').length,
      approvalButtons: root.querySelectorAll('[data-approval-buttons]').length,
    };`);
  assert.deepEqual(facts, {
    pathButton: "x.rs",
    icon: "x.rs",
    counter: "line 9",
    blocked: ["remote"],
    scripts: 0,
    bad: false,
    fold: "Show the work",
    tables: 1,
    // A read-only host passes no approval callback: no buttons.
    approvalButtons: 0,
  });
  // Each block carries its actions: the code's copy in its header, the table's and diagram's on hover.
  const actions = await session.execute(`return [...document.querySelectorAll('${p} [data-block-actions]')].map((e) => e.dataset.blockActions)`);
  assert.deepEqual([...new Set(actions)].sort(), ["code", "diagram", "image", "list", "table"]);
  await session.execute(`document.querySelector('${p} [data-code-path]').scrollIntoView({ block: "center" })`);
  await shot("chat-rich-code");
  await session.execute(`document.querySelector('${p} [data-work-fold]').click()`);
  await session.execute(`document.querySelector('${p} [aria-label="Show the steps for Let me read the file."]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('${p} [data-step="t2"]')`), { what: "the opened work" });
  await session.execute(`document.querySelector('${p} [data-step="t2"]').scrollIntoView({ block: "center" })`);
  await shot("chat-rich-work-open");
  // The last turn's work: its thinking opens a phase holding the app call and the edit.
  const last = `${p} [data-transcript-turn="u3"]`;
  await session.execute(`document.querySelector('${last} [data-work-fold]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('${last} [aria-label="Show the steps for First the tasks, then the code."]')`), { what: "the last turn's phase" });
  await session.execute(`document.querySelector('${last} [aria-label="Show the steps for First the tasks, then the code."]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('${last} [data-orvex-tool-call="tasks.list"]')`), { what: "the app call chip" });
  const work = await session.execute(`
    const turn = document.querySelector('${last}');
    turn.scrollIntoView({ block: "end" });
    return {
      chip: turn.querySelector('[data-github-chip]')?.dataset.githubChip,
      app: turn.querySelector('[data-orvex-tool-call]')?.textContent,
      edit: turn.querySelector('[data-step="e3"] [data-tool-label]')?.textContent,
    };`);
  assert.deepEqual(work, { chip: "orvex/demo#12", app: "RanList tasks", edit: "Editx.rs" });
  await shot("chat-rich-last-turn");
  // The review answer's findings: one numbered fix button each.
  await session.execute(`document.querySelector('${p} [data-transcript-turn="u1"]').scrollIntoView({ block: "start" })`);
  await waitFor(() => session.execute(`return !!document.querySelector('${p} [data-review-findings]')`), { what: "the review's findings" });
  const fixes = await session.execute(`
    const list = document.querySelector('${p} [data-review-findings]');
    list.scrollIntoView({ block: "center" });
    return [...list.querySelectorAll('button')].map((b) => [b.textContent, b.getAttribute('aria-label'), b.title, b.disabled]);`);
  assert.deepEqual(fixes, [
    ["Fix #1", "Fix issue 1: Unused import", "Unused import", false],
    ["Fix #2", "Fix issue 2: src/lib.rs", "Fix issue 2", false],
  ]);
  await shot("chat-rich-review");
});

test("text selected in an answer becomes a task or a note, and a file the answer names opens in the program", async () => {
  const p = pane("chat-rich");
  const answer = `${p} [data-selectable-agent-response="a2"]`;
  const paragraph = `[...document.querySelectorAll('${answer} p')].find((e) => e.textContent.startsWith('And the flow'))`;
  // Scrolled into view first: any scroll closes the toolbar, so the selection comes once scrolling is over.
  const select = async () => {
    await session.execute(`${paragraph}.scrollIntoView({ block: "center" })`);
    await session.executeAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)))`);
    await session.execute(`
      const para = ${paragraph};
      const range = document.createRange();
      range.selectNodeContents(para);
      const sel = getSelection();
      sel.removeAllRanges();
      sel.addRange(range);`);
  };
  const toolbar = '[data-selection-toolbar="a2"]';
  await select();
  const labels = await waitFor(async () => {
    const shown = await session.execute(`return [...document.querySelectorAll('${toolbar} button')].map((b) => b.getAttribute('aria-label'))`);
    if (!shown.length) await select();
    return shown.length && shown;
  }, { what: "the selection toolbar" });
  assert.deepEqual(labels, ["Copy", "Add to chat", "Add Task", "Bookmark", "Add to notes", "Add to Prompts", "Send to phone"]);
  await shot("chat-selection-toolbar");
  // Any scroll closes the toolbar (the transcript may still settle a row): select again until the press lands.
  const press = (label) =>
    waitFor(async () => {
      await select();
      return session.execute(`const b = document.querySelector('${toolbar} [aria-label="${label}"]'); if (!b) return false; b.click(); return true;`);
    }, { what: `the toolbar's ${label}` });
  await press("Add Task");
  await waitFor(() => session.execute(`return !document.querySelector('${toolbar}')`), { what: "the toolbar closed after the task" });
  const stored = async (name) => {
    const answer = await invokeIn(session, name);
    assert.ok(answer.ok, JSON.stringify(answer));
    return answer.value;
  };
  const tasks = await stored("tasks_list");
  const task = tasks.find((t) => t.body === "And the flow:");
  assert.ok(task, JSON.stringify(tasks));
  assert.deepEqual([task.title, task.status, task.projectCwd, task.sourceSessionId, task.sourceBlockId], ["And the flow:", "todo", project, "chat-rich", "a2"]);
  await press("Add to notes");
  await waitFor(async () => (await stored("notes_list")).some((n) => n.body === "And the flow:"), { what: "the note" });
  const note = (await stored("notes_list")).find((n) => n.body === "And the flow:");
  assert.deepEqual([note.title, note.sourceSessionId, note.sourceCwd], ["And the flow:", "chat-rich", project]);
  // The code block's path button opens the file in the program.
  await session.execute(`getSelection().removeAllRanges(); document.querySelector('${p} [data-code-path]').click()`);
  await waitFor(() => session.execute(`return [...document.querySelectorAll('[data-entry-tab]')].some((t) => t.textContent.includes('x.rs'))`), { what: "the file's tab" });
  await shot("chat-opened-file");
  // Closed again, so the workspace is left as the later tests (and files) expect it.
  await session.execute(`[...document.querySelectorAll('[data-entry-tab]')].find((t) => t.textContent.includes('x.rs')).querySelector('[aria-label^="Close"]').click()`);
  await waitFor(() => session.execute(`return ![...document.querySelectorAll('[data-entry-tab]')].some((t) => t.textContent.includes('x.rs'))`), { what: "the file's tab closed" });
  await session.execute(`document.querySelector('[data-title-tab-id="tab-rich"] [data-title-tab]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-workspace-tab][data-active] ${p}')`), { what: "the rich chat again" });
});

test("the branch origin and handoff separators carry the agents' marks", async () => {
  await session.execute(`document.querySelector('[data-title-tab-id="tab-marks"] [data-title-tab]').click()`);
  const p = pane("chat-marks");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-workspace-tab][data-active] ${p} [data-handoff-done]')`), { what: "the marked chat" });
  const seps = await session.execute(`
    const root = document.querySelector('${p}');
    const mark = (sel) => { const s = root.querySelector(sel)?.parentElement; return [s?.querySelector('[data-harness-mark]')?.title, s?.textContent]; };
    return { branch: mark('[data-branch-origin]'), handoff: mark('[data-handoff-done]') };`);
  assert.deepEqual(seps, { branch: ["Claude Code", "CBranched from Rich transcript"], handoff: ["Codex", "CContinued with Codex"] });
  await shot("chat-marked-separators");
  // The tab goes again, leaving the workspace as the later tests (and files) expect it.
  await session.execute(`document.querySelector('[data-title-tab-id="tab-marks"] .title-tab-close').click()`);
  await waitFor(() => session.execute(`return !document.querySelector('[data-title-tab-id="tab-marks"]')`), { what: "the marked chat's tab closed" });
  await session.execute(`document.querySelector('[data-title-tab-id="tab-rich"] [data-title-tab]').click()`);
});

test("a long transcript shows its last 20 turns and loads earlier ones on request", async () => {
  await session.execute(`document.querySelector('[data-title-tab-id="tab-long"] [data-title-tab]').click()`);
  const p = pane("chat-long");
  await waitFor(() => session.execute(`return !!document.querySelector('${p}')`), { what: "the long chat's pane" });
  await waitFor(() => session.execute(`return document.querySelectorAll('${p} [data-transcript-turn]').length === 20`), { what: "20 turns" });
  await waitFor(() => session.execute(`const s = document.querySelector('${p} .agent-transcript'); return s.scrollHeight - s.clientHeight - s.scrollTop <= 1`), { what: "pinned to the bottom" });
  // Turns far above the viewport are out of the document, keeping their height; scrolling up brings them back.
  await waitFor(() => session.execute(`return document.querySelectorAll('${p} [data-history-height]').length > 0`), { what: "detached far turns" });
  const far = await session.execute(`
    const s = document.querySelector('${p} .agent-transcript');
    const first = s.querySelector('[data-transcript-turn]');
    return { detached: first.hasAttribute('data-history-height'), content: !!first.querySelector('[data-history-content]'), height: first.getBoundingClientRect().height };`);
  assert.equal(far.detached, true);
  assert.equal(far.content, false);
  assert.ok(far.height > 20, `the detached turn keeps its height (${far.height}px)`);
  const inView = `const s = document.querySelector('${p} .agent-transcript'); const v = s.getBoundingClientRect();
    return [...s.querySelectorAll('[data-transcript-turn]')].filter((t) => { const r = t.getBoundingClientRect(); return r.bottom > v.top && r.top < v.bottom; })
      .every((t) => !t.hasAttribute('data-history-height') && !!t.querySelector('[data-history-content]'));`;
  assert.equal(await session.execute(inView), true, "every turn in view is drawn");
  await shot("chat-long");
  // Scrolled to the top by the wheel: the first turn returns, those at the bottom leave.
  await session.execute(`const s = document.querySelector('${p} .agent-transcript'); s.dispatchEvent(new WheelEvent('wheel', { deltaY: -120, bubbles: true })); s.scrollTop = 0;`);
  await waitFor(() => session.execute(`const t = document.querySelector('${p} [data-transcript-turn]'); return !t.hasAttribute('data-history-height') && !!t.querySelector('[data-history-content]')`), { what: "the first turn back" });
  await waitFor(() => session.execute(inView), { what: "every turn in view drawn at the top" });
  await shot("chat-long-top");
  await session.execute(`document.querySelector('${p} [data-load-earlier]').click()`);
  await waitFor(() => session.execute(`return document.querySelectorAll('${p} [data-transcript-turn]').length === 25`), { what: "25 turns" });
});

test("a finished turn's footer forks the chat up to that turn into a new tab", async () => {
  const p = pane("chat-long");
  const footer = `${p} [data-transcript-turn="u25"] [data-turn-actions]`;
  await session.execute(`document.querySelector('${p} .agent-transcript').scrollTop = 1e9`);
  await waitFor(() => session.execute(`return !!document.querySelector('${footer}')`), { what: "the last turn's footer" });
  const offered = await session.execute(`return [...document.querySelectorAll('${footer} [aria-label]')].map((e) => e.getAttribute('aria-label'))`);
  assert.ok(offered.includes("Branch from here"), `the footer offers a fork (${offered.join(", ")})`);
  const tabs = () => session.execute(`return [...document.querySelectorAll('[data-title-tab-id]')].map((e) => e.dataset.titleTabId)`);
  const before = await tabs();
  await shot("chat-turn-footer");
  await session.execute(`document.querySelector('${footer} [aria-label="Branch from here"]').click()`);
  await waitFor(async () => (await tabs()).length === before.length + 1, { what: "the fork's tab" });
  // The fork is the new active tab, holding the conversation up to the forked turn.
  const forked = await session.execute(`
    const pane = document.querySelector('[data-workspace-tab][data-active] [data-chat-pane]');
    return { id: pane?.dataset.chatPane, turns: pane?.querySelectorAll('[data-transcript-turn]').length ?? 0 };`);
  assert.notEqual(forked.id, "chat-long");
  await shot("chat-fork");
});
