// The usage-limit notice and the context meter in the real program's webview:
// what they offer for a paused chat, and how full a context reads. The page
// shows each view on a panel of its own through its usage automation entry
// until the chat pane mounts them itself.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openProgram, waitFor } from "./webdriver.mjs";

let session;
const shots = process.env.ORVEX_E2E_SHOTS;
const page = (script, args = []) => session.execute(script, args);
const show = (view, props) => page("window.__orvexUsage.show(arguments[0], arguments[1])", [view, props]);
const panelText = () => page("return document.querySelector('[data-usage-automation]')?.innerText ?? ''");
const buttons = () =>
  page("return [...document.querySelectorAll('[data-usage-automation] button, [data-usage-automation] select')].map(b => b.getAttribute('aria-label') || b.innerText.trim())");

async function shot(name) {
  if (!shots) return;
  await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => arguments[arguments.length - 1](true)))");
  await session.screenshot(join(shots, `${name}.png`));
}

before(async () => {
  session = await openProgram(["typeof window.__orvexUsage === 'object' && typeof window.__orvexUsage.show === 'function'", "the usage automation"]);
  await session.windowRect({ width: 1100, height: 700 });
});

after(async () => {
  await session?.close();
});

test("a limit without a reset time offers only Resume", async () => {
  await show("limit-notice", { limit: {}, providerName: "Claude Code" });
  await waitFor(async () => (await panelText()).includes("Claude Code usage limit reached"), { what: "the notice" });
  assert.deepEqual(await buttons(), ["Resume", "Dismiss usage limit notice"]);
  await page("document.querySelector('[data-usage-automation] button').click()");
  assert.deepEqual((await page("return window.__orvexUsage.actions"))[0], ["resume"]);
});

test("a pending limit offers resume at reset and continuing on the one other account", async () => {
  const resetsAt = Date.now() + 90 * 60_000;
  await show("limit-notice", { limit: { resetsAt }, providerName: "Codex", accounts: [{ id: "work", label: "Work" }] });
  await waitFor(async () => (await buttons()).includes("Resume at reset"), { what: "the resume-at-reset button" });
  const text = await panelText();
  // A reset on another day (the test running after 22:30) names the day too.
  const today = new Date(resetsAt).toDateString() === new Date().toDateString();
  assert.match(text, today ? /Resets \d\d:\d\d · in 1h (29|30)m/ : /Resets [A-Z][a-z]{2} \d{1,2}, \d\d:\d\d · in 1h (29|30)m/);
  assert.deepEqual(await buttons(), ["Continue on Work", "Resume at reset", "Dismiss usage limit notice"]);
  const title = await page("return [...document.querySelectorAll('[data-usage-automation] button')].find(b => b.innerText.includes('Continue on Work')).title");
  assert.equal(title, "The first reply on Work is not cached, so it uses more of that account's limit once. Later replies are cached as usual.");
  await shot("usage-limit-notice");
  await show("limit-notice", { limit: { resetsAt, resumeAtReset: true }, providerName: "Codex", accounts: [{ id: "a", label: "A" }, { id: "b", label: "B" }] });
  await waitFor(async () => (await buttons()).includes("Resuming at reset"), { what: "the armed resume" });
  assert.ok((await buttons()).includes("Continue on another account"));
});

test("the notice switches to Limit has reset once the reset passed", async () => {
  await show("limit-notice", { limit: { resetsAt: Date.now() - 1_000 } });
  await waitFor(async () => (await panelText()).includes("Limit has reset"), { what: "the reset line" });
  assert.match(await panelText(), /^Usage limit reached/);
  assert.ok((await buttons()).includes("Resume"));
});

test("three quarters of the window read amber with the chat's cost", async () => {
  await show(null);
  await show("context-meter", {
    sessionId: "s1",
    harness: "claude",
    model: "claude-sonnet-5",
    reading: { used: 150_000, window: 200_000, measuredAtUserBlockId: "u1" },
    blocks: [{ id: "u1", role: "user" }],
    turnUsage: { total: 1_000_000, input: 1_000_000, output: 0, cachedInput: 400_000 },
    chatUsage: { total: 1_000_000, input: 1_000_000, output: 0, cachedInput: 400_000 },
  });
  await waitFor(async () => (await buttons()).some((b) => b.startsWith("Context window:")), { what: "the ring" });
  assert.equal(await page("return document.querySelector('[data-usage-automation] circle[data-tone]').dataset.tone"), "amber");
  await page("document.querySelector('[data-usage-automation] button').click()");
  await waitFor(async () => (await page("return document.body.innerText")).includes("75% context used"), { what: "the popover" });
  const text = await page("return document.querySelector('[role=dialog][aria-label=\"Context window\"]').innerText");
  assert.match(text, /150K \/ 200K tokens/);
  assert.match(text, /Processed this turn\s+1M tokens · \$1\.92 \(Saved \$1\.08\)/);
  assert.match(text, /Claude Code telemetry · \$3\.00\/M in · \$15\.00\/M out/);
  await shot("context-meter");
  await show(null);
});
