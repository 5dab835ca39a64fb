// A turn at work in the real webview: the live header's elapsed timer and its
// pause for an approval, the one-off effects of fresh messages, a bookmarked
// quote marked in its answer, and the reading line kept when the pane narrows.
// Screenshots are kept for a person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";

const READY = ["typeof window.__orvexChat === 'object' && !document.getElementById('boot-splash')", "the chat automation"];
let session;

before(async () => {
  session = await openProgram(READY);
});

after(async () => {
  await session?.execute(`window.__orvexChat?.unmount()`).catch(() => {});
  await session?.close();
});

test("a live turn counts its time, stops while an approval waits, and fresh messages play their effects", async () => {
  const seen = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const now = Date.now();
    const blocks = [
      { id: "e-u1", role: "user", text: "/orvex show me the settings", startedAt: now - 60_000, durationMs: 2000 },
      { id: "e-a1", role: "assistant", text: "Opened them." },
      { id: "e-u2", role: "user", text: "Plan the cache rework", intent: "plan", startedAt: now - 200 },
      { id: "e-r2", role: "reasoning", text: "Looking at the cache." },
      { id: "e-t2", role: "tool", text: "Read src/cache.ts", tool: { callId: "c1", kind: "read", title: "Read src/cache.ts", status: "completed" } },
    ];
    (async () => {
      window.__orvexChat.mount(blocks, { busy: true, backgroundTasks: ["npm run dev"] });
      await new Promise((r) => setTimeout(r, 300));
      const root = document.getElementById("chat-automation");
      const effects = [...root.querySelectorAll(".turn-celebration")].map((e) => e.classList[1]);
      const steps = root.querySelectorAll(".plan-step").length;
      await new Promise((r) => setTimeout(r, 2200));
      const working = root.querySelector("[data-live-status]").textContent;
      window.__orvexChat.mount([...blocks, { id: "e-p2", role: "approval", text: "Run rm -rf build?", approval: { requestId: "r1" } }], { busy: true });
      await new Promise((r) => setTimeout(r, 50));
      const waiting = root.querySelector("[data-live-status]").textContent;
      // The new step enters after its pacing; then its buttons wait for the answer.
      await new Promise((r) => setTimeout(r, 1500));
      const buttons = [...root.querySelectorAll("[data-approval-buttons] button")].map((b) => b.textContent);
      done({ effects, steps, working, waiting, buttons, still: root.querySelector("[data-live-status]").textContent });
    })();`);
  // The older message to the program is no longer fresh; the plan request plays its steps.
  assert.deepEqual(seen.effects, ["plan-steps"]);
  assert.ok(seen.steps >= 2 && seen.steps <= 6, `plan steps: ${seen.steps}`);
  assert.match(seen.working, /^Working for [23]s · running in background$/);
  assert.equal(seen.waiting, "Waiting for approval");
  assert.equal(seen.still, "Waiting for approval");
  assert.deepEqual(seen.buttons, ["Allow once", "Deny"]);
  await shot("chat-live-waiting");
});

test("a message to the program sparkles once", async () => {
  const seen = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__orvexChat.unmount();
    window.__orvexChat.mount([{ id: "s-u1", role: "user", text: "/orvex open the theme settings", startedAt: Date.now() }], { busy: true });
    setTimeout(() => {
      const root = document.getElementById("chat-automation");
      done({ sparkles: root.querySelectorAll(".orvex-sparkles .orvex-sparkle").length, orvex: !!root.querySelector("[data-orvex]") });
    }, 900);`);
  assert.deepEqual(seen, { sparkles: 18, orvex: true });
  await shot("chat-live-sparkles");
});

const long = (n) => `Paragraph ${n}: ` + "the cache keeps each result for the session and drops it when the file changes on disk. ".repeat(6);

test("a bookmarked quote is marked in its answer, and narrowing the pane keeps the line being read", async () => {
  const sessionId = "e2e-live-bookmarks";
  const blocks = [];
  for (let n = 1; n <= 8; n += 1) {
    blocks.push({ id: `b-u${n}`, role: "user", text: `Question ${n}`, startedAt: 1_700_000_000_000 + n * 60_000, durationMs: 3000 });
    blocks.push({ id: `b-a${n}`, role: "assistant", text: [long(`${n}a`), long(`${n}b`), long(`${n}c`)].join("\n\n") });
  }
  const saved = await invokeIn(session, "session_panel_save", {
    panel: { sessionId, data: JSON.stringify({ bookmarks: [{ id: "bm1", blockId: "b-a4", quote: "Paragraph 4b: the cache keeps" }] }) },
  });
  assert.equal(saved.ok, true, JSON.stringify(saved));
  await session.execute(`window.__orvexChat.unmount(); window.__orvexChat.mount(arguments[0], { sessionId: arguments[1] })`, [blocks, sessionId]);
  // Far turns are out of the document: the quote is marked once its turn comes near.
  await waitFor(() => session.execute(`return document.querySelectorAll('#chat-automation [data-transcript-turn]').length === 8`), { what: "all turns drawn" });
  await session.execute(`
    const s = document.querySelector('#chat-automation .agent-transcript');
    s.dispatchEvent(new WheelEvent("wheel", { deltaY: -120, bubbles: true }));
    const row = s.querySelector('[data-transcript-turn="b-u4"]');
    s.scrollTop += row.getBoundingClientRect().top - s.getBoundingClientRect().top;`);
  await waitFor(() => session.execute(`return (CSS.highlights.get("orvex-bookmark-quote")?.size ?? 0) === 1`), { what: "the bookmark quote marked" });
  const marked = await session.execute(`return [...CSS.highlights.get("orvex-bookmark-quote")][0].toString()`);
  assert.equal(marked, "Paragraph 4b: the cache keeps");
  // Scroll the quote near the top and read; then the pane narrows.
  const kept = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const host = document.getElementById("chat-automation");
    const s = host.querySelector(".agent-transcript");
    const range = [...CSS.highlights.get("orvex-bookmark-quote")][0];
    s.dispatchEvent(new WheelEvent("wheel", { deltaY: -120, bubbles: true }));
    s.scrollTop += range.getBoundingClientRect().top - s.getBoundingClientRect().top - 40;
    const topOf = () => range.getBoundingClientRect().top - s.getBoundingClientRect().top;
    setTimeout(() => {
      const before = topOf();
      host.style.width = "460px";
      setTimeout(() => done({ before, after: topOf(), scrolled: s.scrollTop }), 400);
    }, 400);`);
  assert.ok(Math.abs(kept.after - kept.before) <= 24, `the quote stayed under the reading line (${JSON.stringify(kept)})`);
  await shot("chat-live-bookmark-narrow");
  await session.execute(`document.getElementById("chat-automation").style.width = "720px"`);
});

test("link previews: the core refuses local and unknown hosts; settled replies draw cards and chips", async () => {
  assert.deepEqual(await invokeIn(session, "fetch_link_preview", { url: "http://localhost:9/" }), { ok: false, error: "Local addresses cannot be previewed" });
  assert.deepEqual(await invokeIn(session, "fetch_link_preview", { url: "http://127.0.0.1:9/" }), { ok: false, error: "Private addresses cannot be previewed" });
  assert.deepEqual(await invokeIn(session, "fetch_link_preview", { url: "https://no-such-host.invalid/" }), { ok: false, error: "Could not resolve link preview host" });
  assert.deepEqual(await invokeIn(session, "fetch_link_preview", { url: "file:///etc/passwd" }), { ok: false, error: "Link preview URL is invalid" });
  // No public site is reachable from the test machine: the page's preview cache gets what the core
  // returns for two real pages, so the cards and chips can be looked at.
  const shown = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const icon = "data:image/svg+xml;base64," + btoa('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="16" height="16" rx="3" fill="#4f8cff"/></svg>');
    const page = (title) => ({ title, favicon: icon, description: "How the cache keeps results between runs and when it lets them go.", siteName: "Example Docs" });
    window.__orvexChat.primeLinkPreview("https://docs.example.org/cache", page("Caching results · Example Docs"));
    window.__orvexChat.primeLinkPreview("https://docs.example.org/sessions", page("Sessions"));
    localStorage.setItem("orvex.linkPreviewMode", "always");
    localStorage.setItem("orvex.linkCardStyle", "wide");
    window.__orvexChat.unmount();
    window.__orvexChat.mount([
      { id: "l-u1", role: "user", text: "Where is caching explained?", startedAt: 1_700_000_000_000, durationMs: 2000 },
      { id: "l-a1", role: "assistant", text: "The [sessions page](https://docs.example.org/sessions) mentions it, and the full story is here:\\n\\nhttps://docs.example.org/cache" },
    ]);
    setTimeout(() => {
      const root = document.getElementById("chat-automation");
      const shownAs = (href) => { const e = root.querySelector('[data-link-card="' + href + '"], [data-link-chip="' + href + '"]'); return e ? { kind: e.hasAttribute("data-link-card") ? "card" : "chip", text: e.textContent } : null; };
      done({ cache: shownAs("https://docs.example.org/cache"), sessions: shownAs("https://docs.example.org/sessions") });
    }, 800);`);
  assert.equal(shown.cache?.kind, "card", JSON.stringify(shown));
  assert.match(shown.cache.text, /Example Docs.*Caching results · Example Docs.*How the cache keeps/);
  // A link with text of its own keeps that text in its chip.
  assert.deepEqual(shown.sessions, { kind: "chip", text: "sessions page" });
  await shot("chat-link-cards");
  await session.execute(`localStorage.removeItem("orvex.linkPreviewMode"); localStorage.removeItem("orvex.linkCardStyle")`);
});
