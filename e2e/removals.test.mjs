// Removing conversations and projects in the real program, as a new user
// would: the sidebar's row menu deletes a conversation (its row, its stored
// record and its generated image go, and a save the page sends late does not
// bring it back) and archives another; a project deleted through its rail
// menu's dialog loses its conversations, logo and chat background.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { answerNativeDialog, blankChatWorkspace, E2E_DB, E2E_WORK, invokeIn, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "removals-project");
const doomed = path.join(process.env.ORVEX_E2E_HOME ?? path.join(E2E_WORK, "home"), "doomed-app");
const dataDir = path.dirname(E2E_DB);
const image = path.join(dataDir, "generated-images", "removals-cat.png");
const picture = path.join(E2E_WORK, "removals-picture.png");
const BLANK = "removals-blank";
const READY = ["document.querySelectorAll('[data-session-card]').length > 3 && !!window.__orvexWorkspace?.root", "the session sidebar"];
let session;

const page = (script, args = []) => session.execute(script, args);
const q = (s) => s.replaceAll("'", "''");
const hasRow = (id) => page(`return !!document.querySelector('.session-list [data-session-card="' + arguments[0] + '"]')`, [id]);
const filesIn = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir) : []);

/** The row's menu, opened with a right click as a person opens it, and one of its items chosen. */
async function rowMenu(id, item) {
  const target = `[data-session-card="${id}"] [data-session-select]`;
  await page(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" })`, [target]);
  const element = await session.find(target);
  await session.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": element }, x: 0, y: 0 }, { type: "pointerDown", button: 2 }, { type: "pointerUp", button: 2 }],
    },
  ]);
  await waitFor(() => page(`return !!document.querySelector('[role="menu"][aria-label="Session actions"]')`), { what: "the session menu" });
  await page(`[...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent.startsWith(arguments[0])).click()`, [item]);
}

function row(id, cwd, title, blocks) {
  const now = Date.now();
  return `('${id}', '${q(cwd)}', 'codex', 'gpt-5', '{}', 'auto', '${q(title)}', '${q(JSON.stringify(blocks))}', ${now - 3_600_000}, ${now - 60_000}, 1)`;
}

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  fs.mkdirSync(doomed, { recursive: true });
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  fs.mkdirSync(path.dirname(image), { recursive: true });
  execFileSync("convert", ["-size", "16x16", "xc:orange", image]);
  execFileSync("convert", ["-size", "32x32", "xc:teal", picture]);
  const said = (id, text) => [{ id: `u-${id}`, role: "user", text }, { id: `a-${id}`, role: "assistant", text: "Done." }];
  sql(`INSERT INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, blocks_json, created_at, updated_at, has_user_message) VALUES
    ${row("removals-del", project, "Draw a cat", [...said("removals-del", "Draw a cat"), { id: "img-1", role: "image", text: "", image: { path: image, name: "removals-cat.png", mimeType: "image/png", size: fs.statSync(image).size } }])},
    ${row("removals-arch", project, "Archive me later", said("removals-arch", "Plan the release"))},
    ${row("removals-keep", project, "Keep this one", said("removals-keep", "Keep going"))},
    ${row("removals-d1", doomed, "Doomed one", said("removals-d1", "one"))},
    ${row("removals-d2", doomed, "Doomed two", said("removals-d2", "two"))}`);
  await storeWorkspace(blankChatWorkspace(BLANK, project, { harness: "codex", model: "gpt-5", runtimeMode: "auto" }));
  session = await openProgram(READY, { scriptMs: 60000 });
});

after(async () => {
  if (!session) return;
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE cwd IN ('${q(project)}', '${q(doomed)}')`);
});

test("Delete from the row menu removes the row, the stored conversation and its generated image; a late save does not bring it back", async () => {
  // Opened and changed, so the window still has a save of it on the way.
  await page(`document.querySelector('[data-session-card="removals-del"] [data-session-select]').click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.state().sessions.some((s) => s.id === "removals-del")`), { what: "the conversation open" });
  await page(`return window.__orvexWorkspace.startChat("removals-del", "one more thing")`);
  await rowMenu("removals-del", "Delete");
  await shot("removals-delete-question");
  await answerNativeDialog("Return");
  await waitFor(() => sql("SELECT count(*) FROM sessions WHERE id = 'removals-del'") === "0", { what: "the stored row deleted" });
  await waitFor(async () => !(await hasRow("removals-del")), { what: "the row gone from the sidebar" });
  assert.equal(fs.existsSync(image), false, "the generated image is deleted");
  assert.equal(await page(`return window.__orvexWorkspace.state().sessions.some((s) => s.id === "removals-del")`), false);
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(sql("SELECT count(*) FROM sessions WHERE id = 'removals-del'"), "0", "no late save stored it again");
  assert.equal(sql("SELECT count(*) FROM sessions WHERE id = 'removals-keep'"), "1");
});

test("Archive from the row menu keeps the conversation stored and archived, out of the list", async () => {
  await rowMenu("removals-arch", "Archive");
  await waitFor(() => sql("SELECT archived FROM sessions WHERE id = 'removals-arch'") === "1", { what: "the stored archive flag" });
  await waitFor(async () => !(await hasRow("removals-arch")), { what: "the row out of the list" });
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(sql("SELECT archived FROM sessions WHERE id = 'removals-arch'"), "1");
  await shot("removals-archived");
});

test("a project deleted through its dialog loses its conversations, logo and chat background", async () => {
  const logos = path.join(dataDir, "project-logos");
  const backgrounds = path.join(dataDir, "backgrounds");
  const before = { logos: filesIn(logos), backgrounds: filesIn(backgrounds) };
  assert.equal((await invokeIn(session, "save_project_logo", { project: doomed, sourcePath: picture })).ok, true);
  assert.equal((await invokeIn(session, "save_project_chat_background", { project: doomed, sourcePath: picture })).ok, true);
  const added = () => ({
    logos: filesIn(logos).filter((f) => !before.logos.includes(f)),
    backgrounds: filesIn(backgrounds).filter((f) => !before.backgrounds.includes(f)),
  });
  assert.ok(added().logos.length > 0 && added().backgrounds.length > 0, "the logo and background are stored");

  await page(`window.__orvexWorkspace.root.projects.selectProject(arguments[0])`, [doomed]);
  await page(`window.__orvexWorkspace.root.projects.selectProject(arguments[0])`, [project]);
  const rowSel = `[data-project-rail] [data-project-row="${doomed}"]`;
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [rowSel]), { what: "the project in the rail" });
  await page(`document.querySelector(arguments[0] + ' button[aria-label="Project options"]').click()`, [rowSel]);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Tab group actions"]')`), { what: "the project menu" });
  await page(`[...document.querySelectorAll('[aria-label="Tab group actions"] [role=menuitem]')].find((b) => b.textContent === "Delete").click()`);
  const dialog = '[role="dialog"][aria-label="Delete doomed-app"]';
  await waitFor(() => page(`return !!document.querySelector('[data-delete-project-count]')`), { what: "the dialog with its count" });
  const text = await page(`return document.querySelector(arguments[0]).innerText`, [dialog]);
  assert.match(text, /Delete “doomed-app”\?/);
  assert.match(text, /All conversations for this project will be deleted\. It also leaves the sidebar\./);
  assert.match(text, /2 saved conversations will be removed\./);
  assert.match(text, /~\/doomed-app/);
  assert.equal(await page(`return document.activeElement.textContent`), "Cancel");
  await shot("removals-delete-project-dialog");

  // Escape cancels and nothing goes.
  await session.typeKeys("\uE00C");
  await waitFor(async () => !(await page(`return !!document.querySelector(arguments[0])`, [dialog])), { what: "the dialog closed" });
  assert.equal(sql(`SELECT count(*) FROM sessions WHERE cwd = '${q(doomed)}'`), "2");

  await page(`document.querySelector(arguments[0] + ' button[aria-label="Project options"]').click()`, [rowSel]);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Tab group actions"]')`), { what: "the project menu" });
  await page(`[...document.querySelectorAll('[aria-label="Tab group actions"] [role=menuitem]')].find((b) => b.textContent === "Delete").click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-confirm-delete-project]')`), { what: "the dialog" });
  await page(`document.querySelector('[data-confirm-delete-project]').click()`);
  await waitFor(() => sql(`SELECT count(*) FROM sessions WHERE cwd = '${q(doomed)}'`) === "0", { what: "the project's conversations deleted" });
  await waitFor(() => added().logos.length === 0 && added().backgrounds.length === 0, { what: "the logo and background removed" });
  await waitFor(async () => !(await page(`return !!document.querySelector(arguments[0])`, [rowSel])), { what: "the project out of the rail" });
  assert.equal(fs.existsSync(doomed), true, "the folder on disk stays");
  assert.equal(sql("SELECT count(*) FROM sessions WHERE id = 'removals-keep'"), "1");
});
