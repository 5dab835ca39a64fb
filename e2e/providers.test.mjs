// The Providers page in the real program: the readiness check runs on
// opening, each agent tool has its row with models, the CLI path popover
// shows the resolved CLI and its version, and a Codex path whose version is
// not Codex's is refused and not saved. A live registry check asks npm for
// Claude Code's latest version through the program. Screenshots are kept for
// a person to look at (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeProgram, E2E_WORK, openWorkspaceWindow, pressX11Keys, shot, waitFor } from "./webdriver.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const codex = prefix ? path.join(prefix, "node_modules", ".bin", "codex") : "";
let session;
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const settle = async (name) => {
  await new Promise((r) => setTimeout(r, 400));
  await shot(name);
};

before(async () => {
  session = await openWorkspaceWindow(WORKSPACE);
  pressX11Keys(["ctrl+comma"], { delay: 12 });
  await waitFor(() => page("return !!document.querySelector('[data-settings-view]')"), { what: "the settings view" });
  await page(`document.querySelector('[data-settings-section="providers"]').click()`);
  await waitFor(() => page("return !!document.querySelector('[data-providers-page]')"), { what: "the Providers page" });
});

after(() => closeProgram(session));

test("the page checks the providers and lists every agent tool with what was found", async () => {
  // The window's indicator follows the check: checking, then ready (or the warning dot).
  // "Providers ready" shows for a moment only, so every state the indicator takes
  // is recorded as it changes rather than read once after the check.
  await page(`window.__readinessSeen = [];
    const note = () => {
      const state = document.querySelector('[data-title-bar] [data-readiness]')?.dataset.readiness;
      if (state && window.__readinessSeen.at(-1) !== state) window.__readinessSeen.push(state);
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-readiness"] });`);
  await waitFor(() => page("return window.__readinessSeen.length > 0"), { what: "the readiness indicator", timeoutMs: 20000 });
  await waitFor(async () => /Provider checks complete|Some provider checks failed/.test(await page("return document.querySelector('[data-providers-status]').textContent")), { what: "the readiness check", timeoutMs: 60000 });
  const seen = await waitFor(async () => {
    const states = await page("return window.__readinessSeen");
    return states.some((s) => s === "ready" || s === "error") ? states : undefined;
  }, { what: "the indicator's ready or warning state", timeoutMs: 10000 });
  assert.ok(seen.includes("ready") || seen.includes("error"), `indicator ${seen.join(" → ")}`);
  await shot("providers-readiness");
  const rows = await page("return [...document.querySelectorAll('[data-provider-row]')].map((e) => e.dataset.providerRow)");
  assert.deepEqual(rows.slice(0, 3), ["claude", "codex", "cursor"]);
  const describe = (h) => page(`return document.querySelector('#setting-provider-${h} [data-provider-description]').textContent`);
  // Cursor is not installed here: its row says how to get it.
  assert.match(await describe("cursor"), /^Cursor CLI not found/);
  if (prefix) assert.match(await describe("claude"), /^\d+ models? available\.$/);
  await settle("providers-page");
});

test("the CLI popover shows the resolved CLI; a Codex path with another tool's version is refused and not saved", { skip: !fs.existsSync(codex || "/nonexistent") && "codex is not installed" }, async () => {
  await page(`document.querySelector('[data-cli-path-button="codex"]').click()`);
  await waitFor(async () => /codex-cli \d+\.\d+\.\d+/.test(await page("return document.querySelector('[data-cli-popover=\"codex\"] [data-cli-version]')?.textContent ?? ''")), { what: "the Codex version", timeoutMs: 20000 });
  await settle("providers-cli-popover");
  // A "codex" that answers --version like some other tool.
  fs.mkdirSync(path.join(E2E_WORK, "fake-codex"), { recursive: true });
  const fake = path.join(E2E_WORK, "fake-codex", "codex");
  fs.writeFileSync(fake, "#!/bin/sh\necho 'other-tool 1.2.3'\n", { mode: 0o755 });
  await page(`[...document.querySelectorAll('[data-cli-popover="codex"] button')].find((b) => b.textContent === 'Edit path').click()`);
  await waitFor(() => page("return !!document.querySelector('[aria-label=\"CLI path\"]')"), { what: "the path field" });
  await session.click('[aria-label="CLI path"]');
  await session.typeKeys(fake);
  await session.click('[data-cli-popover="codex"] button[type="submit"]');
  // The program's own identity check already refuses it, before the page's version rule.
  await waitFor(async () => /codex .*invalid version\.$|^Codex CLI returned an invalid version\.$/i.test(await page("return document.querySelector('[data-cli-error]')?.textContent ?? ''")), { what: "the refusal", timeoutMs: 20000 });
  await settle("providers-cli-refused");
  assert.equal(await page("return JSON.parse(localStorage.getItem('orvex.providerBinaryPaths.v1') ?? '{}').codex ?? null"), null);
});

test("a project scope hides a tool only for that project; a globally hidden one is locked there", { skip: !prefix && "no agent tools installed" }, async () => {
  const scopeButton = '#setting-agent-clis [aria-label^="Provider defaults scope"], [aria-label^="Provider defaults scope"]';
  await page(`localStorage.setItem("orvex.hiddenPickerProviders", JSON.stringify(["codex"])); localStorage.removeItem("orvex.projectProviderSettings.v1")`);
  await session.click(scopeButton);
  await waitFor(() => page(`return document.querySelectorAll('[role="listbox"][aria-label="Provider defaults scope"] [role="option"]').length > 1`), { what: "a project scope" });
  await page(`document.querySelectorAll('[role="listbox"][aria-label="Provider defaults scope"] [role="option"]')[1].click()`);
  await waitFor(async () => /These defaults apply to .+ only\./.test(await page("return document.querySelector('#setting-agent-clis, [data-settings-anchor=\"agent-clis\"]')?.textContent ?? document.body.textContent")), { what: "the project description" });
  // Claude Code off for this project only.
  await page(`document.querySelector('#setting-provider-claude [aria-label="Show Claude Code in the model picker"]').click()`);
  const table = await page(`return JSON.parse(localStorage.getItem("orvex.projectProviderSettings.v1") ?? "{}")`);
  assert.deepEqual(Object.values(table).map((e) => e.hidden), [["claude"]]);
  assert.deepEqual(await page(`return JSON.parse(localStorage.getItem("orvex.hiddenPickerProviders"))`), ["codex"]);
  // Codex, hidden everywhere, is locked here.
  assert.match(await page(`return document.querySelector('#setting-provider-codex').textContent`), /Hidden globally/);
  assert.equal(await page(`return document.querySelector('#setting-provider-codex [aria-label="Show Codex in the model picker"]').disabled`), true);
  await shot("providers-project-scope");
  await page(`localStorage.removeItem("orvex.hiddenPickerProviders"); localStorage.removeItem("orvex.projectProviderSettings.v1")`);
});

test("the tool update check was claimed at start by one window: a later claim is refused", async () => {
  const claim = () => session.executeAsync(`const done = arguments[0]; window.__ORVEX__.invoke("harness_update_check_claim", {}).then(done, (e) => done("error: " + e));`);
  assert.equal(await claim(), false);
});

test("the program answers Claude Code's latest published version from the npm registry", { skip: !process.env.ORVEX_E2E_NETWORK && "set ORVEX_E2E_NETWORK=1 for the live registry check" }, async () => {
  const latest = await session.executeAsync(`const done = arguments[0]; window.__ORVEX__.invoke("harness_latest_version", { provider: "claude" }).then(done, (e) => done("error: " + e));`);
  assert.match(latest, /^\d+\.\d+\.\d+/);
});
