// transcript_switch: in the real program under Xvfb, switching between two
// stored sessions whose transcripts are about 10 MB each (5,000 blocks of
// prompts, tool rows with output and markdown answers with code), from the
// click on the other tab to the first paint of its visible blocks, beside a
// bare WebKitGTK page (an empty frame of the same webview) painting the same
// visible text, timed in the same run. Target: at most 2x. The DOM node
// count of the shown pane is printed too: the list draws what is visible,
// not the whole transcript. ORVEX_BENCH_VERBOSE=1 prints each switch: the
// click's own (synchronous) work, when the pane was shown, and the frames.
//
// bench/run starts the display and the driver and passes them in
// (ORVEX_BIN, ORVEX_WEBDRIVER_URL, DISPLAY, and the program's data folder
// ORVEX_BENCH_DATA, where the stored layout is written).
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { invokeIn, openProgram, PAGE_LOADED, programPids, sql, storeWorkspace, waitFor } from "../e2e/webdriver.mjs";

const BLOCKS = 5_000;
const SWITCHES = 8;
const data = process.env.ORVEX_BENCH_DATA;
if (!data) throw new Error("transcript_switch: run it through bench/run (ORVEX_BENCH_DATA is not set)");
const db = { db: join(data, "com.orvex.desktop", "orvex.db") };
const project = join(data, "..", "transcript-switch-project");
mkdirSync(project, { recursive: true });

// The session records are built in the page (10 MB would be slow through WebDriver) and saved there.
const MAKE = `
  const [id, title, cwd, count, done] = arguments;
  const code = Array.from({ length: 24 }, (_, i) => "  const value" + i + " = compute(input, " + i + "); // step " + i).join("\\n");
  const detail = Array.from({ length: 30 }, (_, i) => "src/module" + i + ".ts:" + (i + 10) + ": matched line with some context around it").join("\\n");
  const t0 = Date.parse("2026-12-01T09:00:00Z");
  const blocks = [];
  for (let i = 0; blocks.length < count; i += 1) {
    blocks.push({ id: id + "-u" + i, role: "user", text: "Question " + i + ": please look at the module and explain what changed.", startedAt: t0 + i * 60000, durationMs: 12000 });
    blocks.push({ id: id + "-t" + i, role: "tool", text: "Search compute", tool: { callId: "c" + i, kind: "search", title: "Search compute", status: "completed", detail } });
    blocks.push({ id: id + "-x" + i, role: "tool", text: "Run npm test", tool: { callId: "x" + i, kind: "execute", title: "Run npm test", status: "completed", detail: detail + "\\n" + detail } });
    blocks.push({ id: id + "-a" + i, role: "assistant", text: "## Answer " + i + "\\n\\nThe **module** now computes each value once; see \`src/module" + i + ".ts\`.\\n\\n\`\`\`ts\\n" + code + "\\n\`\`\`\\n\\n- first point about the change\\n- second point, with more words to wrap the line in the pane\\n" });
  }
  const record = { id, cwd, harness: "claude", model: "claude-sonnet-4-6", modelSettings: {}, runtimeMode: "supervised", title, blocks };
  const bytes = JSON.stringify(record).length;
  window.__ORVEX__.invoke("session_upsert", { session: record }).then(() => done({ ok: true, bytes }), (error) => done({ ok: false, error: String(error) }));`;

// Clicks the other tab and waits for its pane's visible blocks to be painted.
const SWITCH = `
  const [tabId, sessionId, done] = arguments;
  const pane = () => document.querySelector('[data-workspace-tab="' + tabId + '"] [data-chat-pane="' + sessionId + '"]');
  const start = performance.now();
  document.querySelector('[data-title-tab-id="' + tabId + '"] [role="tab"]').click();
  const clickMs = performance.now() - start;
  const ready = () => {
    const p = pane();
    const s = p && p.querySelector(".agent-transcript");
    if (!s || !s.closest("[data-workspace-tab][data-active]")) return false;
    const box = s.getBoundingClientRect();
    return [...s.querySelectorAll("[data-chat-message]")].some((m) => { const r = m.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom && r.height > 0; });
  };
  let shownAt = 0, frames = 0;
  const wait = () => {
    frames += 1;
    if (!shownAt && pane()?.closest("[data-workspace-tab][data-active]")) shownAt = performance.now() - start;
    if (performance.now() - start > 60000) return done({ ms: NaN, nodes: 0, text: "", error: "no painted blocks after 60 s" });
    if (!ready()) return requestAnimationFrame(wait);
    // The frame after the one that laid the blocks out is the first with them painted.
    requestAnimationFrame(() => {
      const ms = performance.now() - start;
      const p = pane();
      const s = p.querySelector(".agent-transcript");
      const box = s.getBoundingClientRect();
      const visible = [...s.querySelectorAll("[data-chat-message], [data-transcript-search-item]")].filter((m) => { const r = m.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; });
      done({ ms, clickMs, shownAt, frames, nodes: p.querySelectorAll("*").length, text: visible.map((m) => m.innerText).join("\\n\\n") });
    });
  };
  requestAnimationFrame(wait);`;

// Waits until no pane changes for a second (at most 30 s).
const SETTLED = `
  const [done] = arguments;
  let last = performance.now();
  const start = last;
  const observer = new MutationObserver(() => (last = performance.now()));
  for (const pane of document.querySelectorAll("[data-chat-pane]")) observer.observe(pane, { subtree: true, childList: true, attributes: true, characterData: true });
  const check = () => {
    const now = performance.now();
    if (now - last < 1000 && now - start < 30000) return setTimeout(check, 100);
    observer.disconnect();
    done(true);
  };
  check();`;

// The same text painted by a bare page: an empty frame of the same webview.
const BARE = `
  const [text, done] = arguments;
  let frame = document.getElementById("bench-bare");
  if (!frame) {
    frame = document.createElement("iframe");
    frame.id = "bench-bare";
    Object.assign(frame.style, { position: "fixed", left: "0", top: "0", width: "720px", height: "900px", border: "0", zIndex: "9999", background: "white" });
    document.body.appendChild(frame);
  }
  const doc = frame.contentDocument;
  doc.body.replaceChildren();
  requestAnimationFrame(() => {
    const start = performance.now();
    for (const part of text.split("\\n\\n")) {
      const p = doc.createElement("p");
      p.textContent = part;
      doc.body.appendChild(p);
    }
    void doc.body.offsetHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => done({ ms: performance.now() - start })));
  });`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let session;
try {
  session = await openProgram(PAGE_LOADED, { scriptMs: 120_000 });
  const made = [];
  for (const [id, title] of [["switch-a", "Switch A"], ["switch-b", "Switch B"]]) {
    const r = await session.executeAsync(MAKE, [id, title, project, BLOCKS]);
    if (!r.ok) throw new Error(`session_upsert failed: ${r.error}`);
    made.push(r.bytes);
  }
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  const row = (id, title) => ({ id, cwd: project, harness: "claude", model: "claude-sonnet-4-6", modelSettings: {}, runtimeMode: "supervised", title });
  await storeWorkspace({
    tabs: ["switch-a", "switch-b"].map((id) => ({ kind: "session", id: `tab-${id}`, layout: { type: "leaf", id }, focusedId: id, editorPanes: [], terminalPanes: [] })),
    sessions: [row("switch-a", "Switch A"), row("switch-b", "Switch B")],
    activeTabId: "tab-switch-a",
    projectCwd: project,
  }, db);
  sql("DELETE FROM in_flight_sessions", db);
  session = await openProgram(["!!document.querySelector('[data-chat-pane=\"switch-a\"] [data-chat-message]') && !document.getElementById('boot-splash')", "the first transcript"], { scriptMs: 120_000 });
  // Both tabs once, so that both transcripts are loaded (drawn and highlighted, nothing changing
  // for a second) before anything is timed.
  await session.executeAsync(SWITCH, ["tab-switch-b", "switch-b"]);
  await session.executeAsync(SWITCH, ["tab-switch-a", "switch-a"]);
  await session.executeAsync(SETTLED, []);
  const ours = [];
  const bare = [];
  let nodes = 0;
  for (let i = 0; i < SWITCHES; i += 1) {
    const id = i % 2 ? "switch-a" : "switch-b";
    const r = await session.executeAsync(SWITCH, [`tab-${id}`, id]);
    if (r.error) throw new Error(r.error);
    ours.push(r.ms);
    if (process.env.ORVEX_BENCH_VERBOSE) console.log(`  switch ${i}: ${r.ms.toFixed(0)} ms, click handler ${r.clickMs.toFixed(0)} ms, shown after ${r.shownAt.toFixed(0)} ms, ${r.frames} frames`);
    nodes = r.nodes;
    bare.push((await session.executeAsync(BARE, [r.text])).ms);
    await session.execute(`document.getElementById("bench-bare")?.remove()`);
  }
  const all = await session.execute(`return document.querySelectorAll("*").length`);
  const o = median(ours);
  const b = median(bare);
  console.log(`transcript_switch (two sessions of ${BLOCKS.toLocaleString("en")} blocks, ${(made[0] / 1e6).toFixed(1)} and ${(made[1] / 1e6).toFixed(1)} MB)`);
  console.log(`  Orvex tab switch to painted blocks  ${o.toFixed(1)} ms  (median of ${SWITCHES})`);
  console.log(`  bare WebKitGTK page, same text      ${b.toFixed(1)} ms`);
  console.log(`  ratio                               ${(o / b).toFixed(2)}x  (target <= 2x) ${o / b <= 2 ? "OK" : "OVER"}`);
  console.log(`  DOM nodes in the shown pane ${nodes}, in the whole page ${all}`);
} finally {
  await session?.close().catch(() => {});
}
