// The composer's model picker in the real program, on a stored session with
// no messages yet: the settings menu ends in the "Model" row, the model list
// has a tab per agent tool the project shows (a hidden one has none), search
// and favourites, and a model of another tool moves the empty chat there; the switch-model shortcut opens the recents once even when
// pressed twice at once; the setting pills change the model's settings.
// Screenshots are kept for a person to look at (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, openStoredChat, showComposerControl, shot as screenshot, sql, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "picker-project");
const ID = "picker-e2e";
let session;

const shot = (name) => screenshot(name, 400);
const COMPOSER = `[data-composer="${ID}"]`;
const TRIGGER = `${COMPOSER} [data-model-picker-trigger]`;
const READY = [`!!document.querySelector('${TRIGGER}') && !document.getElementById('boot-splash')`, "the model picker"];
// A Grok Build chat without messages: its built-in model has an effort setting.
const record = { id: ID, cwd: project, harness: "grok", model: "grok:grok-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Picker", blocks: [] };

const text = (selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, [selector]);
const all = (selector, attr) => session.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute(arguments[1]))`, [selector, attr]);
const present = (selector) => session.execute(`return !!document.querySelector(arguments[0])`, [selector]);

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  // Codex is hidden for this project; Claude Code's Opus is a favourite.
  const prepare = (first) =>
    first.execute(
      `localStorage.setItem("orvex.projectProviderSettings.v1", JSON.stringify({ [arguments[0]]: { hidden: ["codex"] } }));
       localStorage.setItem("orvex.favoriteModels", JSON.stringify(["claude:opus-4.6"]));
       localStorage.removeItem("orvex.recentModels");`,
      [project],
    );
  session = await openStoredChat(record, READY, { prepare });
});

after(async () => {
  if (!session) return;
  await session.close();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("the effort pill picks another effort for the session", async () => {
  // A narrow composer keeps its setting pills behind "More controls".
  const pill = await showComposerControl(session, COMPOSER, '[data-setting-pill="effort"]').then(() => `${COMPOSER} [data-setting-pill="effort"]`);
  await session.click(pill);
  await waitFor(() => present('[data-setting-option="low"]'), { what: "the effort options" });
  await shot("picker-effort-pill");
  await session.click('[data-setting-option="low"]');
  await waitFor(async () => (await text(pill)) === "Low", { what: "the new effort on the pill" });
  assert.match(await text(TRIGGER), /Grok 4\.6\s*Low/);
});

test("the menu lists the model's settings and the Model row; the list has a tab per shown tool, search and favourites", async () => {
  await session.click(TRIGGER);
  await waitFor(() => present("[data-model-row]"), { what: "the settings menu" });
  assert.deepEqual(await all("[data-model-setting]", "data-model-setting"), ["effort"]);
  assert.match(await text('[data-model-setting="effort"]'), /Low/);
  await shot("picker-menu");
  await session.click("[data-model-row]");
  await waitFor(() => present("[data-picker-tab]"), { what: "the model list" });
  const tabs = await all("[data-picker-tab]", "data-picker-tab");
  assert.equal(tabs[0], "favorites");
  assert.ok(tabs.includes("claude"), tabs.join(","));
  assert.ok(!tabs.includes("codex"), `a hidden tool has a tab: ${tabs.join(",")}`);
  // Grok Build is not installed here: once that is known its tab goes and the favourites show.
  await waitFor(() => present('[data-model-option="claude:opus-4.6"]:not([aria-disabled])'), { what: "Claude's models usable", timeoutMs: 20000 });
  await shot("picker-list");
  await session.click('[data-picker-tab="claude"]');
  await waitFor(() => present('[data-model-option^="claude:"]'), { what: "Claude Code's models" });
  await session.click('[aria-label="Search models"]');
  await session.typeKeys("haiku");
  await waitFor(async () => {
    const ids = await all("[data-model-option]", "data-model-option");
    return ids.length > 0 && ids.every((id) => /haiku/.test(id));
  }, { what: "the search" });
  await session.click('[data-picker-tab="favorites"]');
  await waitFor(async () => (await all("[data-model-option]", "data-model-option")).length === 0, { what: "the search in the favourites" });
  assert.equal(await text("[data-model-list-empty]"), "No matching models");
  await session.execute(`const i = document.querySelector('[aria-label="Search models"]'); i.focus(); i.select();`);
  await session.typeKeys("\uE003");
  await waitFor(async () => JSON.stringify(await all("[data-model-option]", "data-model-option")) === '["claude:opus-4.6"]', { what: "the favourite" });
  await session.click('[data-model-option="claude:opus-4.6"]');
  await waitFor(async () => /Opus 4\.6/.test(await text(TRIGGER)), { what: "the new model on the button" });
  // The chat had no messages, so it moved to Claude Code.
  await waitFor(async () => /Claude Code/.test(await text('[data-session-card="picker-e2e"]')), { what: "the chat moved to Claude Code" });
});

test("the shortcut twice at once opens the recents once; they list the models used", async () => {
  await session.click(`${COMPOSER} [data-composer-input]`);
  // Two presses inside 80 ms: the second is ignored, so the menu stays open.
  await session.execute(`for (let i = 0; i < 2; i++) document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: ".", ctrlKey: true, bubbles: true }));`);
  await waitFor(() => present("[data-recent-models]"), { what: "the recents" });
  await new Promise((r) => setTimeout(r, 200));
  assert.ok(await present("[data-recent-models]"), "the second press closed the recents");
  assert.deepEqual(await all("[data-recent-model]", "data-recent-model"), ["claude:opus-4.6", "grok:grok-4.6"]);
  await shot("picker-recents");
  await session.typeKeys("\uE00C");
  await waitFor(async () => !(await present("[data-recent-models]")), { what: "the recents closed" });
});

