// The turn footer's pickers and the plan card in the real webview: a
// transcript drawn from given blocks with every callback recorded, the
// second-opinion picker's cascading menu, the continue panel and the plan's
// build button. Screenshots are kept for a person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, shot, waitFor } from "./webdriver.mjs";

const READY = ["typeof window.__orvexChat === 'object' && !document.getElementById('boot-splash')", "the chat automation"];
let session;

const t0 = Date.parse("2026-12-20T10:00:00Z");
const blocks = [
  { id: "u1", role: "user", text: "Plan the login rework", startedAt: t0, durationMs: 42_000, turnModel: { harness: "claude", id: "claude:claude-sonnet-4-6", name: "Sonnet 4.6", settings: { effort: "high" } } },
  { id: "r1", role: "reasoning", text: "Read the handlers first." },
  { id: "t1", role: "tool", text: "Read src/auth/login.ts", tool: { callId: "c1", kind: "read", title: "Read src/auth/login.ts", status: "completed" } },
  { id: "p1", role: "plan", text: "# Rework the login\n\nMove the session check into one middleware.\nCompare passwords in constant time.\nAdd tests for both.", plan: { status: "ready" } },
  { id: "a1", role: "assistant", text: "The plan is ready; build it when you like.", turnMetrics: { cacheHitPercent: 82, inputTokens: 12400, outputTokens: 2100, cacheReadTokens: 9800 } },
];

before(async () => {
  session = await openProgram(READY);
  await session.execute(`localStorage.setItem("orvex.continueMode", "1"); window.__orvexChat.mount(arguments[0], { harness: "claude", model: "claude:claude-sonnet-4-6" })`, [blocks]);
  await waitFor(() => session.execute(`return !!document.querySelector('#chat-automation [data-turn-actions]')`), { what: "the turn footer" });
});

after(async () => {
  await session?.close();
});

test("the footer offers handoff, continue, second opinion and the turn's metrics; the plan card builds", async () => {
  const facts = await session.execute(`
    const root = document.getElementById('chat-automation');
    return {
      pickers: [...root.querySelectorAll('[data-agent-picker]')].map((b) => b.dataset.agentPicker),
      continueButton: !!root.querySelector('[aria-label="Continue in a new chat"]'),
      metrics: root.querySelector('[data-turn-metrics]')?.textContent,
      plan: root.querySelector('[data-plan-card]')?.textContent,
    };`);
  // The plan card's build picker, then the footer's from the left.
  assert.deepEqual(facts.pickers, ["Build with another model", "Handoff", "Second opinion"]);
  assert.equal(facts.continueButton, true);
  assert.match(facts.metrics, /^Cache hit 82% · Output \d+ tok\/s$/);
  assert.match(facts.plan, /Rework the login.*Move the session check/);
  await session.execute(`document.querySelector('#chat-automation [data-plan-build]').click()`);
  assert.deepEqual(await session.execute(`return window.__orvexChat.calls()`), [["buildPlan", "p1"]]);
  await shot("chat-pickers");
});

test("the second-opinion picker cascades from tool to model to effort", async () => {
  await session.execute(`document.querySelector('#chat-automation [data-agent-picker="Second opinion"]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-agent-picker-menu]')`), { what: "the picker menu" });
  const tools = await session.execute(`return [...document.querySelectorAll('[data-picker-level="tools"] [role="menuitem"]')].map((r) => r.textContent)`);
  // Every visible tool is listed; the current one leads unless a probe found it missing.
  assert.ok(tools.includes("Codex") && tools.length >= 12, tools.join(", "));
  // The first usable tool opens to its models.
  await session.execute(`[...document.querySelectorAll('[data-picker-level="tools"] [role="menuitem"]')].find((r) => !r.getAttribute('aria-disabled'))?.dispatchEvent(new PointerEvent('pointerenter'))`);
  await shot("chat-pickers-second-opinion");
  await session.execute(`document.querySelector('[data-agent-picker-menu]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  await waitFor(() => session.execute(`return !document.querySelector('[data-agent-picker-menu]')`), { what: "the menu closed" });
});

test("the continue panel starts from the turn's tool and shows the estimate", async () => {
  await session.execute(`document.querySelector('#chat-automation [aria-label="Continue in a new chat"]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-continue-panel]')`), { what: "the continue panel" });
  const panel = await session.execute(`
    const p = document.querySelector('[data-continue-panel]');
    return { target: p.querySelector('[data-continue-target]').dataset.continueTarget, estimate: p.querySelector('[data-continue-estimate]')?.textContent };`);
  assert.deepEqual(panel, { target: "claude:claude:claude-sonnet-4-6", estimate: "Helper reads ~8.4k tokens · card ~1.2k tokens with your first message" });
  await shot("chat-pickers-continue");
});
