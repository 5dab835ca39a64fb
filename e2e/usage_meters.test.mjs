// The usage meters and provider accounts in the real program, on a stored
// Claude Code chat: the footer control titles a 1,440-minute window "Daily"
// and its popover card "Daily limit", remaining bars draw 15 % in amber at
// 85 % used; a signed-out Devin reading opens on the sign-in card; "pi:default"
// reads "pi · Usage unavailable"; in all-accounts mode the second of two
// Claude accounts named alike carries " (2)". The Providers page's Accounts
// section adds an account only after its sign-in (here a stand-in codex
// login) succeeded, shows the sign-in failure otherwise, and removes one
// through its dialog and the core's removal, clearing the project's choice.
// Screenshots are kept for a person to look at (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, openStoredChat, pressX11Keys, shot as screenshot, sql, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "usage-project");
const ID = "usage-e2e";
const fakeDir = path.join(E2E_WORK, "fake-login");
const fakeCodex = path.join(fakeDir, "codex");
const failFlag = path.join(fakeDir, "fail");
let session;

const shot = (name) => screenshot(name, 400);
const page = (script, args = []) => session.execute(script, args);
const text = (selector) => page(`return document.querySelector(arguments[0])?.textContent ?? null`, [selector]);
const present = (selector) => page(`return !!document.querySelector(arguments[0])`, [selector]);
const clickText = (selector, label) => page(`[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1]).click()`, [selector, label]);
const record = { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Usage", blocks: [] };
const FOOTER = `[data-chat-footer="${ID}"]`;
const READY = [`!!document.querySelector('${FOOTER}') && !!window.__orvexUsage && !document.getElementById('boot-splash')`, "the chat footer"];
const accounts = {
  claude: [
    { id: "account-one", provider: "claude", label: "Work" },
    { id: "account-two", provider: "claude", label: "Work" },
  ],
  codex: [{ id: "account-gone", provider: "codex", label: "Side" }],
};
const reading = (provider, used, minutes) => ({
  provider,
  session: { usedPercent: used, windowMinutes: minutes, resetsAt: Date.now() + 3 * 3600_000 },
  weekly: { usedPercent: 40, windowMinutes: 10080, resetsAt: Date.now() + 4 * 86400_000 },
  monthly: null,
  resetCredits: null,
  updatedAt: Date.now(),
  error: null,
  status: "ok",
});

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  fs.mkdirSync(fakeDir, { recursive: true });
  // A stand-in codex: its version for the probes, a login that fails while the flag file exists.
  fs.writeFileSync(fakeCodex, `#!/bin/sh\nif [ "$1" = "--version" ]; then echo "codex-cli 0.99.0"; exit 0; fi\nif [ "$1" = "login" ] && [ -f '${failFlag}' ]; then echo "Error: login refused, see https://example.invalid/help" >&2; exit 1; fi\nexit 0\n`, { mode: 0o755 });
  fs.writeFileSync(failFlag, "");
  const prepare = (first) =>
    first.execute(
      `localStorage.setItem("orvex.providerAccounts.v1", JSON.stringify(arguments[0]));
       localStorage.setItem("orvex.providerAccountSelections.v1", JSON.stringify({ [arguments[1]]: { codex: "account-gone" } }));
       localStorage.setItem("orvex.providerBinaryPaths.v1", JSON.stringify({ codex: arguments[2] }));
       localStorage.setItem("orvex.showRemainingUsage", "true");
       localStorage.removeItem("orvex.allAccountsUsage");`,
      [accounts, project, fakeCodex],
    );
  session = await openStoredChat(record, READY, { prepare });
});

after(async () => {
  if (!session) return;
  await session.close();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("a Daily window reads Daily in the footer and Daily limit in the popover, 85 % used as a 15 % amber bar", { skip: !process.env.ORVEX_AGENT_CLI_PREFIX && "Claude Code is not installed" }, async () => {
  const control = `${FOOTER} [data-usage-control="claude"]`;
  await waitFor(() => present(control), { what: "the Claude Code control", timeoutMs: 30000 });
  // The real fetch of the default account settles first; then the store gets this reading.
  await waitFor(async () => !/···/.test(await text(control)), { what: "the first reading", timeoutMs: 30000 });
  await page(`window.__orvexUsage.store("claude", "default", arguments[0])`, [reading("claude", 85, 1440)]);
  await waitFor(async () => /Daily/.test(await text(control)), { what: "the Daily window" });
  assert.match(await text(control), /Daily 85% used/);
  await session.click(control);
  await waitFor(() => present('[data-usage-popover="claude"] [data-window-card="session"]'), { what: "the popover" });
  const card = '[data-usage-popover="claude"] [data-window-card="session"]';
  assert.match(await text(card), /^Daily limit15% remaining/);
  assert.equal(await page(`return document.querySelector(arguments[0] + ' .usage-fill').dataset.tone`, [card]), "amber");
  assert.equal(await page(`return document.querySelector(arguments[0] + ' .usage-fill').style.width`, [card]), "15%");
  await shot("usage-popover");
  // The account row opens the accounts panel with both accounts.
  await session.click('[data-usage-popover="claude"] [data-switch-account]');
  await waitFor(() => present("[data-accounts-panel]"), { what: "the accounts panel" });
  await shot("usage-accounts-panel");
  pressX11Keys(["Escape"]);
  await waitFor(async () => !(await present("[data-usage-popover]")), { what: "the popover closed" });
});

test("the model picker's account block moves the chat to another account, and the footer follows it", { skip: !process.env.ORVEX_AGENT_CLI_PREFIX && "Claude Code is not installed" }, async () => {
  await session.click(`[data-composer="${ID}"] [data-model-picker-trigger]`);
  await waitFor(() => present("[data-picker-accounts]"), { what: "the account block" });
  const rows = await page(`return [...document.querySelectorAll("[data-picker-account]")].map((e) => [e.dataset.pickerAccount, e.getAttribute("aria-checked")])`);
  assert.deepEqual(rows, [["default", "true"], ["account-one", "false"], ["account-two", "false"]]);
  await shot("picker-accounts");
  await session.click('[data-picker-account="account-one"]');
  await waitFor(async () => (await page(`return document.querySelector('${FOOTER} [data-usage-control="claude"]')?.dataset.usageAccount`)) === "account-one", { what: "the footer on the new account" });
});

test("Manage accounts… opens the Providers page scrolled to its Accounts section", { skip: !process.env.ORVEX_AGENT_CLI_PREFIX && "Claude Code is not installed" }, async () => {
  // The chat is on "Work" now; with a reading its popover shows the account row.
  await page(`window.__orvexUsage.store("claude", "account-one", arguments[0])`, [reading("claude", 30, 300)]);
  await session.click(`${FOOTER} [data-usage-control="claude"]`);
  await waitFor(() => present('[data-usage-popover="claude"] [data-switch-account]'), { what: "the popover" });
  await session.click('[data-usage-popover="claude"] [data-switch-account]');
  await waitFor(() => present("[data-accounts-panel]"), { what: "the accounts panel" });
  await clickText("[data-accounts-panel] button", "Manage accounts…");
  await waitFor(() => present("#setting-provider-accounts[data-revealed]"), { what: "the revealed Accounts section", timeoutMs: 20000 });
  await waitFor(
    () => page(`const r = document.getElementById("setting-provider-accounts").getBoundingClientRect(); return r.top >= 0 && r.top < window.innerHeight`),
    { what: "the Accounts section in view" },
  );
  await shot("manage-accounts-scrolled");
  pressX11Keys(["Escape"]);
  await waitFor(async () => !(await present("#setting-provider-accounts")), { what: "settings closed" });
});

test("in all-accounts mode the second Claude account named alike reads Work (2), the chat's own account first", { skip: !process.env.ORVEX_AGENT_CLI_PREFIX && "Claude Code is not installed" }, async () => {
  await page(`localStorage.setItem("orvex.allAccountsUsage", "true"); window.dispatchEvent(new CustomEvent("orvex:all-accounts-usage-change", { detail: true }))`);
  await waitFor(() => present(`${FOOTER} [data-all-accounts]`), { what: "the all-accounts row" });
  // The pane is narrow: what does not fit goes behind "+N", whose popover lists the rest.
  const shown = await page(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, [`${FOOTER} [data-all-accounts] .usage-control-account`]);
  await session.click(`${FOOTER} [data-more-accounts]`);
  await waitFor(() => present('[aria-label="More accounts"]'), { what: "the More accounts popover" });
  const rest = await page(`return [...document.querySelectorAll('[aria-label="More accounts"] .usage-account-label')].map((e) => e.textContent)`);
  // The chat runs on the first "Work" now, so it leads its provider's entries.
  assert.deepEqual([...shown, ...rest].slice(0, 3), ["Work", "Default account", "Work (2)"]);
  await shot("usage-all-accounts");
  pressX11Keys(["Escape"]);
  await waitFor(async () => !(await present('[aria-label="More accounts"]')), { what: "the More accounts popover closed" });
  // Each entry opens its own popover, whose accounts panel picks among its provider's accounts.
  await session.click(`${FOOTER} [data-all-accounts] .usage-entry [data-usage-control="claude"]`);
  await waitFor(() => present('[data-usage-popover="claude"] [data-switch-account]'), { what: "the entry's popover" });
  await session.click('[data-usage-popover="claude"] [data-switch-account]');
  await waitFor(() => present("[data-accounts-panel]"), { what: "the entry's accounts panel" });
  assert.match(await text("[data-accounts-panel]"), /Default account.*Work.*Work/s);
  await shot("usage-all-accounts-entry-panel");
  pressX11Keys(["Escape"]);
  await waitFor(async () => !(await present("[data-accounts-panel]")), { what: "the entry's popover closed" });
  pressX11Keys(["Escape"]);
  await page(`localStorage.removeItem("orvex.allAccountsUsage"); window.dispatchEvent(new CustomEvent("orvex:all-accounts-usage-change", { detail: false }))`);
});

test("the picker's execution block switches a Claude chat to Interactive and shows what it reasons aloud", async () => {
  const trigger = `[data-composer="${ID}"] [data-model-picker-trigger]`;
  await session.click(trigger);
  await waitFor(() => present('[data-picker-execution="structured"]'), { what: "the execution block" });
  assert.equal(await present('[data-picker-segment="claudeThinkingDisplay"]'), false);
  await clickText('[data-picker-segment="claudeExecution"] button', "Interactive");
  await waitFor(() => present('[data-picker-execution="interactive"]'), { what: "the interactive choice" });
  assert.match(await text(trigger), / · Interactive/);
  const shown = await page(`return [...document.querySelectorAll('[data-picker-segment="claudeThinkingDisplay"] button')].map((b) => [b.textContent, b.getAttribute("aria-checked")])`);
  assert.deepEqual(shown, [["Off", "false"], ["Highlights", "false"], ["Summaries", "true"]]);
  await clickText('[data-picker-segment="claudeThinkingDisplay"] button', "Highlights");
  await waitFor(async () => (await page(`return document.querySelector('[data-picker-segment="claudeThinkingDisplay"] [aria-checked="true"]')?.textContent`)) === "Highlights", { what: "Highlights chosen" });
  await shot("picker-execution-interactive");
  await clickText('[data-picker-segment="claudeExecution"] button', "Structured");
  await waitFor(async () => !/Interactive/.test(await text(trigger)), { what: "back to Structured" });
  pressX11Keys(["Escape"]);
  await waitFor(async () => !(await present("[data-picker-execution]")), { what: "the picker closed" });
});

test("a signed-out Devin reading opens on the sign-in card; pi:default reads pi · Usage unavailable", async () => {
  const devin = { provider: "devin", session: null, weekly: null, monthly: null, resetCredits: null, updatedAt: Date.now(), error: "Devin not signed in", status: "unavailable" };
  await page(`window.__orvexUsage.show("usage-control", arguments[0])`, [{ reading: devin, remaining: true, presentation: { harness: "devin", label: "Devin" } }]);
  await waitFor(() => present('[data-usage-automation] [data-usage-control="devin"]'), { what: "the Devin control" });
  await session.click('[data-usage-automation] [data-usage-control="devin"]');
  await waitFor(() => present('[data-usage-popover="devin"] [data-sign-in-card="devin"]'), { what: "the sign-in card" });
  assert.match(await text('[data-sign-in-card="devin"]'), /Authentication requiredSign in to continue using Devin\.Sign in to Devin/);
  assert.equal(await present('[data-usage-popover="devin"] .usage-empty'), false);
  await shot("usage-devin-sign-in");
  pressX11Keys(["Escape"]);
  await page(`window.__orvexUsage.show("pi-meter", { modelId: "pi:default" })`);
  await waitFor(() => present("[data-usage-automation] [data-pi-meter]"), { what: "the Pi meter" });
  assert.equal(await text("[data-usage-automation] [data-pi-meter]"), "pi · Usage unavailable");
  assert.equal(await page(`return document.querySelector("[data-usage-automation] [data-pi-meter] [title]").title`), "Send a message so Pi can report its configured provider.");
  await page(`window.__orvexUsage.show(null)`);
});

test("the detailed context popover estimates a Claude chat at 10,000 tokens: 33,000 reserved, 157,000 free, the project's memory file", async (t) => {
  fs.writeFileSync(path.join(project, "CLAUDE.md"), "Always answer in English.\n".repeat(20));
  await page(`localStorage.setItem("orvex.detailedContext", "true"); window.dispatchEvent(new CustomEvent("orvex:detailed-context-change", { detail: true }))`);
  // The setting outlives this file in the run's storage: it goes even when a check fails.
  t.after(() => page(`localStorage.removeItem("orvex.detailedContext"); window.__orvexUsage.show(null)`));
  await page(`window.__orvexUsage.show("context-meter", arguments[0])`, [{ sessionId: "no-such-chat", reading: { used: 10000 }, harness: "claude", model: "claude-sonnet-4", cwd: project, blocks: [{ id: "u1", role: "user", text: "hello" }] }]);
  const ring = '[data-usage-automation] button[aria-label^="Context window"]';
  await waitFor(() => present(ring), { what: "the context ring" });
  await page(`document.querySelector(arguments[0]).click()`, [ring]);
  await waitFor(() => present("[data-context-details] [data-context-segment]"), { what: "the detailed popover" });
  const row = (label) => text(`[data-context-details] [data-context-segment="${label}"]`);
  assert.match(await row("Autocompact buffer"), /~33K/);
  assert.match(await row("Free space"), /~157K/);
  // The project's memory file is read after the popover opens.
  await waitFor(async () => /Memory files · ~\d+/.test(await text("[data-context-details]")), { what: "the memory file row" });
  await shot("context-detailed");
});

test("the Accounts section adds an account only after its sign-in, and removes one through its dialog", async () => {
  await page(`window.dispatchEvent(new CustomEvent("orvex:open-provider-settings"))`);
  await waitFor(() => present("[data-provider-accounts]"), { what: "the Accounts section", timeoutMs: 20000 });
  const block = '[data-accounts-provider="codex"]';
  const codexAccounts = () => page(`return (JSON.parse(localStorage.getItem("orvex.providerAccounts.v1") ?? "{}").codex ?? []).map((a) => a.label)`);
  // A failing sign-in stores nothing and shows the tool's last error line.
  await clickText(`${block} button`, "Add account");
  await waitFor(() => present('[data-account-editor="add"]'), { what: "the add editor" });
  await session.click('[data-account-editor="add"] [aria-label="Account name"]');
  await session.typeKeys("Personal");
  await session.click('[data-account-editor="add"] button[type="submit"]');
  await waitFor(async () => /login refused/.test((await text("[data-accounts-error]")) ?? ""), { what: "the sign-in failure", timeoutMs: 30000 }).catch(async (e) => {
    await shot("accounts-add-debug");
    console.log("error text:", await text("[data-accounts-error]"), await text('[data-account-editor="add"]'));
    throw e;
  });
  assert.equal(await text("[data-accounts-error]"), "Error: login refused, see sign-in link");
  assert.deepEqual(await codexAccounts(), ["Side"]);
  await shot("accounts-add-failed");
  // Once the login succeeds the account is stored.
  fs.rmSync(failFlag);
  await session.click('[data-account-editor="add"] button[type="submit"]');
  await waitFor(async () => (await codexAccounts()).includes("Personal"), { what: "the added account", timeoutMs: 30000 });
  await waitFor(async () => !(await present('[data-account-editor="add"]')), { what: "the editor closed" });
  // Remove asks first, then the core deletes the account's folder and the project's choice goes.
  await page(`[...document.querySelectorAll('[data-account="account-gone"] button')].find((b) => b.textContent === "Remove account").click()`);
  await waitFor(() => present("[data-remove-account-dialog]"), { what: "the remove dialog" });
  assert.equal(
    await text("[data-remove-account-dialog] p"),
    "Remove “Side”? Its stored credentials will be deleted and any running turns for this account will stop. Existing conversations stay in history, but cannot continue until you switch accounts.",
  );
  assert.equal(await text('[role="dialog"] h2'), "Remove Codex account");
  await shot("accounts-remove-dialog");
  await session.click("[data-confirm-remove-account]");
  await waitFor(async () => !(await codexAccounts()).includes("Side"), { what: "the removed account", timeoutMs: 20000 });
  assert.equal(await page(`return localStorage.getItem("orvex.providerAccountSelections.v1")`), "{}");
  assert.equal(await present('[data-account="account-gone"]'), false);
  await shot("accounts-section");
});
