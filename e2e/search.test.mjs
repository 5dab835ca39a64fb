// The search views in the real program's webview, against the real core: the
// search view finds a project's files by name and their lines through git
// grep, and the "Search in files" panel groups the matches by file. The page
// shows each view on a layer of its own through its search automation entry.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { E2E_WORK, openProgram, shot, waitFor, KEY } from "./webdriver.mjs";

let session;
const repo = join(E2E_WORK, "search-project");
const page = (script, args = []) => session.execute(script, args);
const show = (view, props) => page("window.__orvexSearch.show(arguments[0], arguments[1])", [view, props]);
const rows = () => page("return [...document.querySelectorAll('[data-search-row]')].map((r) => r.dataset.kind + ':' + r.innerText.replace(/\\s+/g, ' ').trim())");

before(async () => {
  rmSync(repo, { recursive: true, force: true });
  mkdirSync(join(repo, "src", "parser"), { recursive: true });
  writeFileSync(join(repo, "src", "quokka.ts"), "import { parse } from './parser/tokens';\n\nexport function quokka(args: string[]) {\n  return parse(args.join(' '));\n}\n");
  writeFileSync(join(repo, "src", "parser", "tokens.ts"), "// Splits the input into tokens for quokka.\nexport function parse(text: string) {\n  return text.split(/\\s+/);\n}\n");
  writeFileSync(join(repo, "README.md"), "# Search project\n\nRun `quokka` with arguments.\n");
  const git = (...args) => execFileSync("git", ["-C", repo, ...args], { env: { ...process.env, GIT_AUTHOR_NAME: "t", GIT_AUTHOR_EMAIL: "t@t", GIT_COMMITTER_NAME: "t", GIT_COMMITTER_EMAIL: "t@t" } });
  git("init", "-q", "-b", "main");
  git("add", "-A");
  git("commit", "-qm", "files");
  session = await openProgram(["typeof window.__orvexSearch === 'object'", "the search automation"]);
  await session.windowRect({ width: 1100, height: 720 });
});

after(async () => {
  await page("window.__orvexSearch?.show(null)").catch(() => {});
  await session?.close();
  rmSync(repo, { recursive: true, force: true });
});

test("the search view finds files by name and their lines through the core", async () => {
  await show("search", { cwd: repo, projects: [{ path: repo }, { path: join(E2E_WORK, "quokkaline") }] });
  await waitFor(() => page("return document.activeElement?.getAttribute('placeholder') === 'Search everything...'"), { what: "the focused input" });
  assert.ok((await page("return document.body.innerText")).includes("Find files, conversations, messages, and projects."));
  // A word no other test's stored conversations hold: the view also
  // searches every stored conversation of the program's database.
  await session.typeKeys("quokka");
  await waitFor(async () => (await rows()).some((r) => r.startsWith("content:")), { what: "content rows" });
  const found = await rows();
  assert.equal(found[0], "file:quokka.ts src/quokka.ts");
  assert.ok(found.includes("content:export function quokka(args: string[]) { src/quokka.ts:3"), found.join("\n"));
  assert.ok(found.includes("content:// Splits the input into tokens for quokka. src/parser/tokens.ts:1"), found.join("\n"));
  assert.ok(found.some((r) => r.startsWith("project:quokkaline")), found.join("\n"));
  await shot("search-view");
  await session.typeKeys(KEY.enter);
  const actions = await page("return window.__orvexSearch.actions");
  assert.deepEqual(actions.slice(0, 2), [["openFile", join(repo, "src", "quokka.ts"), null, { exact: true }], ["close"]]);
});

test("the search in files panel groups the matches by file", async () => {
  await show(null);
  await show("files", { cwd: repo });
  await waitFor(() => page("return document.body.innerText.includes('Type to search across the project')"), { what: "the empty panel" });
  // The panel focuses its field once it has mounted; keys sent before that land elsewhere.
  await waitFor(() => page("return document.activeElement?.getAttribute('aria-label') === 'Search' && !!document.activeElement.closest('.file-search')"), { what: "the focused search field" });
  await session.typeKeys("parse");
  const status = () => page("return document.querySelector('.file-search-status')?.innerText + ' | ' + [...document.querySelectorAll('[data-file-group]')].map((g) => g.innerText).join(' // ')");
  await waitFor(async () => (await status()).startsWith("3 results"), { what: "the count" }).catch(async (e) => {
    throw new Error(e.message + " " + (await status()));
  });
  await waitFor(() => page("return document.querySelector('.file-search-status')?.innerText === '3 results in 2 files'"), { what: "the count" });
  const groups = await page("return [...document.querySelectorAll('[data-file-group]')].map((g) => g.dataset.fileGroup + ' ' + g.querySelector('.file-search-count').innerText)");
  assert.deepEqual(groups, ["src/parser/tokens.ts 1", "src/quokka.ts 2"]);
  await page("document.querySelector('[aria-label=\"Match whole word\"]').click()");
  await session.click("[aria-label='files to include']");
  await session.typeKeys("src/parser");
  await waitFor(() => page("return document.querySelector('.file-search-status')?.innerText === '1 result in 1 file'"), { what: "the narrowed count" });
  await shot("search-in-files");
  await show(null);
  await show("files", { cwd: "~" });
  await waitFor(() => page("return document.body.innerText.includes('No project folder')"), { what: "the no-folder text" });
});

test("the shared file pieces draw their icons, chips, menu, dialog and alert", async () => {
  await show(null);
  await show("pieces", {});
  await waitFor(() => page("return document.querySelectorAll('[data-search-automation] img[src]').length >= 8"), { what: "the loaded file icons" });
  await waitFor(() => page("return document.querySelector('[role=menu] [data-active]')?.getAttribute('aria-label') === 'Open'"), { what: "the menu" });
  await session.typeKeys("\uE015\uE015\uE014");
  await waitFor(() => page("return !!document.querySelector('[role=menu][aria-label=\"Open with\"]')"), { what: "the submenu" });
  await shot("file-pieces");
  await session.typeKeys("\uE00C");
  await waitFor(() => page("return !document.querySelector('[role=menu][aria-label=\"Open with\"]') && !!document.querySelector('[role=menu][aria-label=\"File actions\"]')"), { what: "only the submenu closed" });
  await show("pieces", { dialog: true });
  await waitFor(() => page("return document.activeElement?.getAttribute('aria-label') === 'Close'"), { what: "the dialog's close button focused" });
  await shot("file-dialog");
  await show(null);
});
