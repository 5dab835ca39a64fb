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
  // The picker is disabled until the model catalogue offers another model: a loaded machine can take a while.
  await waitFor(() => session.execute(`return document.querySelector('#chat-automation [data-agent-picker="Second opinion"]')?.disabled === false`), { what: "the second-opinion picker enabled", timeoutMs: 30000 });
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

test("a streamed answer glides up while the view follows, its new steps paced in", async () => {
  // The page grows the transcript itself, a line and a tool step every 120 ms, and watches the view.
  const seen = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const prompt = { id: "s-u", role: "user", text: "Stream something long", startedAt: Date.now() };
    const line = (n) => "Line " + n + " of the streamed answer, long enough to wrap once or twice in the pane so that it grows.";
    const frame = (n) => [
      prompt,
      { id: "s-r", role: "reasoning", text: "Reading the files." },
      ...Array.from({ length: n }, (_, i) => ({ id: "s-t" + i, role: "tool", text: "Read src/f" + i + ".ts", tool: { callId: "c" + i, kind: "read", title: "Read src/f" + i + ".ts", status: "completed" } })),
      { id: "s-a", role: "assistant", text: Array.from({ length: n }, (_, i) => line(i)).join("\\n\\n"), streaming: true },
    ];
    (async () => {
      window.__orvexChat.mount(frame(1), { busy: true });
      await new Promise((r) => setTimeout(r, 700));
      const content = document.querySelector('#chat-automation [data-transcript-content]');
      let shifted = 0, paced = 0;
      const timer = setInterval(() => {
        if (content.style.transform) shifted += 1;
        paced = Math.max(paced, document.querySelectorAll('#chat-automation [data-entering], #chat-automation [data-waiting]').length);
      }, 8);
      for (let n = 2; n <= 12; n += 1) {
        window.__orvexChat.mount(frame(n), { busy: true });
        await new Promise((r) => setTimeout(r, 120));
      }
      await new Promise((r) => setTimeout(r, 2500));
      clearInterval(timer);
      const s = document.querySelector('#chat-automation .agent-transcript');
      done({ shifted, paced, rest: content.style.transform, bottom: s.scrollHeight - s.clientHeight - s.scrollTop });
    })();`);
  assert.ok(seen.shifted > 0, `the content glided (${JSON.stringify(seen)})`);
  assert.ok(seen.paced > 0, `new steps entered one after another (${JSON.stringify(seen)})`);
  assert.equal(seen.rest, "", "the glide ends at rest");
  assert.ok(seen.bottom <= 1, `the view follows the bottom (${seen.bottom}px away)`);
  await shot("chat-streaming");
});
