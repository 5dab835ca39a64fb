// Artifacts in the real program: an orvo's chat carries cards of a document
// and a visual. The card under the reply opens the reader beside the chat
// ("Hide document"); the overview's Documents tab opens it as a page with
// "Back" and "Hide overview". The visual draws in its sandboxed frame on the
// artifact scheme, where the page's policy refuses connections and nested
// frames, the bridge is out of reach, the theme arrives cleaned and a mail
// link posts nothing. Copy and Delete work, and the delete takes the card
// out of the chat and the stored transcript.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { answerNativeDialog, E2E_WORK, invokeIn, openProgram, programPids, shot, sql, waitFor } from "./webdriver.mjs";

const CHAT = "artifacts-orvo-chat";
const ORVO = "artifacts-orvo";
const DOC = "art-release-notes";
const VISUAL = "art-launch-chart";
let session;
const page = (script, args = []) => session.execute(script, args);
const chat = `[data-orvo-view="${CHAT}"]`;

// A 1x1 PNG.
const PIXEL = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const VISUAL_BODY = `<!DOCTYPE html><html><head><title>Launch chart</title></head><body>
<h1 style="margin:8px 12px;font-size:16px;color:var(--foreground)">Launches this week</h1>
<canvas id="chart" width="320" height="120" style="margin:0 12px"></canvas>
<p><img id="data-img" alt="" src="data:image/png;base64,${PIXEL}"> <img id="blob-img" alt=""></p>
<iframe id="nested" src="data:text/html,<script>parent.postMessage('nested-ran','*')</script>"></iframe>
<p><a id="mail" href="mailto:someone@example.test">Write to us</a> · <a id="web" href="https://example.com/launches">Launch notes</a></p>
<script>
  var c = document.getElementById("chart").getContext("2d");
  [40, 90, 65, 110].forEach(function (h, i) { c.fillStyle = i % 2 ? "#10b981" : "#3b82f6"; c.fillRect(10 + i * 75, 120 - h, 55, h); });
  window.__nested = "no";
  addEventListener("message", function (e) { if (e.data === "nested-ran") window.__nested = "ran"; });
  window.__fetch = "pending";
  fetch("https://example.com/").then(function () { window.__fetch = "loaded"; }, function () { window.__fetch = "refused"; });
  var bytes = atob("${PIXEL}"), arr = new Uint8Array(bytes.length);
  for (var i = 0; i < bytes.length; i++) arr[i] = bytes.charCodeAt(i);
  document.getElementById("blob-img").src = URL.createObjectURL(new Blob([arr], { type: "image/png" }));
  window.__bridge = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvex);
  document.getElementById("mail").addEventListener("click", function (e) { e.preventDefault(); });
</script></body></html>`;

before(async () => {
  session = await openProgram(["typeof window.__orvexWorkspace === 'object' && !!window.__orvexWorkspace.root", "the workspace"], { scriptMs: 30000 });
  for (const artifact of [
    { id: DOC, kind: "document", title: "Release notes", body: "# Release notes\nFirst line\nsecond line\n\n- fixed the login" },
    { id: VISUAL, kind: "html", title: "Launch chart", body: VISUAL_BODY },
  ]) {
    const saved = await invokeIn(session, "artifacts_upsert", { artifact });
    assert.equal(saved.ok, true, JSON.stringify(saved));
  }
  await page(
    `localStorage.setItem("orvex:orvo-roster", JSON.stringify([{ id: arguments[0], sessionId: arguments[1], name: "Iris", mascot: "invader", color: "#8b5cf6", projects: [] }]));
     window.dispatchEvent(new Event("orvex:orvos-changed"));`,
    [ORVO, CHAT],
  );
  const cards = [
    { id: DOC, kind: "document", title: "Release notes", summary: "What changed in this release." },
    { id: VISUAL, kind: "html", title: "Launch chart" },
  ];
  const stored = await invokeIn(session, "orvo_session_upsert", {
    session: { id: CHAT, cwd: path.join(E2E_WORK, "home"), harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "auto", title: "Iris", blocks: [{ id: "u-1", role: "user", text: "Write the release notes and chart the launches", artifactCards: cards }, { id: "a-1", role: "assistant", text: "Here are the release notes and a chart of this week's launches." }] },
    afterBlockId: null,
    fromBlockId: null,
    blocksChanged: true,
    appendOnly: false,
  });
  assert.equal(stored.ok, true, JSON.stringify(stored));
  await waitFor(() => page(`return !!document.querySelector('[data-orvo-row="${ORVO}"]')`), { what: "the orvo on the rail" });
  await page(`document.querySelector('[data-orvo-row="${ORVO}"]').click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [data-artifact-card="${DOC}"]')`, [chat]), { what: "the chat's cards" });
});

after(async () => {
  if (!session) return;
  await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql(`DELETE FROM sessions WHERE id = '${CHAT}'`);
  sql(`DELETE FROM notes WHERE id IN ('${DOC}', '${VISUAL}')`);
});

test("the bridge's handler is out of the page's own reach, and calls still work", async () => {
  assert.equal(await page("return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvex)"), "undefined");
  const listed = await invokeIn(session, "artifacts_list");
  assert.deepEqual(listed.value.map((a) => a.id).sort(), [DOC, VISUAL].sort());
});

test("the card under the reply opens the document beside the chat", async () => {
  const card = `${chat} [data-artifact-card="${DOC}"]`;
  assert.equal(await page(`return document.querySelector(arguments[0]).disabled`, [card]), false, "the card is enabled");
  assert.equal(await page(`return document.querySelector(arguments[0]).getAttribute("aria-label")`, [card]), "Open document Release notes");
  await session.click(card);
  const reader = `${chat} [data-artifact-reader="${DOC}"]`;
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [reader]), { what: "the reader" });
  assert.ok(await page(`return !!document.querySelector(arguments[0] + ' button[aria-label="Hide document"]')`, [chat]));
  // Hard line breaks: the two lines stay two lines.
  assert.equal(await page(`return document.querySelector(arguments[0]).querySelectorAll("br").length > 0`, [reader]), true);
  await shot("artifacts-document-reader");
  await page(`document.querySelector(arguments[0] + ' button[aria-label="Hide document"]').click()`, [chat]);
  await waitFor(() => page(`return !document.querySelector(arguments[0])`, [reader]), { what: "the reader to close" });
});

test("the visual draws in its locked-down frame", async () => {
  await session.click(`${chat} [data-artifact-card="${VISUAL}"]`);
  const frame = `${chat} iframe[data-html-artifact="${VISUAL}"]`;
  await waitFor(() => page(`return document.querySelector(arguments[0])?.dataset.ready === "true"`, [frame]), { what: "the frame's page to be ready" });
  const attrs = await page(`const f = document.querySelector(arguments[0]); return [f.getAttribute("sandbox"), f.getAttribute("referrerpolicy"), f.getAttribute("src"), f.style.height]`, [frame]);
  assert.equal(attrs[0], "allow-scripts");
  assert.equal(attrs[1], "no-referrer");
  assert.match(attrs[2], new RegExp(`^orvoartifact://localhost/${VISUAL}\\?v=\\d+$`));
  await waitFor(() => page(`return document.querySelector(arguments[0]).style.height !== "240px"`, [frame]), { what: "the page's height" });
  await page(`window.__links = []; addEventListener("message", (e) => { if (e.data && e.data.type === "orvex:open-link") window.__links.push(e.data.url); })`);
  await shot("artifacts-visual", 500);

  await session.switchToFrame(frame);
  try {
    await waitFor(() => page(`return window.__fetch !== "pending"`), { what: "the fetch to settle" });
    const facts = await page(`return { fetch: window.__fetch, bridge: window.__bridge, origin: window.origin, data: document.getElementById("data-img").naturalWidth, blob: document.getElementById("blob-img").naturalWidth }`);
    assert.equal(facts.fetch, "refused");
    assert.equal(facts.bridge, "undefined", "no bridge handler in the frame");
    assert.equal(facts.origin, "null", "an opaque origin");
    assert.equal(facts.data, 1);
    await waitFor(() => page(`return document.getElementById("blob-img").naturalWidth === 1`), { what: "the blob image" });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await page(`return window.__nested`), "no", "the nested frame never ran");
    // Our script sits right after the head tag.
    assert.equal(await page(`return document.head.firstElementChild.tagName + " " + document.head.children[1].tagName`), "SCRIPT STYLE");
    await session.click("#mail");
    await session.click("#web");
  } finally {
    await session.switchToParent();
  }
  await waitFor(() => page(`return window.__links.length === 1`), { what: "the web link's message" });
  assert.deepEqual(await page(`return window.__links`), ["https://example.com/launches"]);

  // A theme from the host: values lose ";", "{" and "}", names not starting "--" are skipped.
  await page(`document.querySelector(arguments[0]).contentWindow.postMessage({ type: "orvex:theme", scheme: "light", vars: { "--background": "red;}body{display:none", color: "blue", "--x": "a{b}c" } }, "*")`, [frame]);
  await session.switchToFrame(frame);
  try {
    const css = await waitFor(() => page(`return [...document.querySelectorAll("style")].map((s) => s.textContent).find((t) => t.includes("--x:")) ?? null`), { what: "the theme in the page" });
    assert.match(css, /^:root\{color-scheme:light;--background:redbodydisplay:none;--x:abc;\}html\{/);
    assert.doesNotMatch(css, /color:blue/);
  } finally {
    await session.switchToParent();
  }
  // A light/dark switch posts a new theme without reloading the frame.
  const before = await page(`return document.querySelector(arguments[0]).getAttribute("src")`, [frame]);
  await page(`document.documentElement.classList.toggle("theme-light")`);
  await session.switchToFrame(frame);
  try {
    await waitFor(() => page(`return [...document.querySelectorAll("style")].some((s) => s.textContent.includes("--chart-2:"))`), { what: "the application's theme" });
    assert.equal(await page(`return window.__fetch`), "refused", "the same page, not reloaded");
  } finally {
    await session.switchToParent();
  }
  await page(`document.documentElement.classList.toggle("theme-light")`);
  assert.equal(await page(`return document.querySelector(arguments[0]).getAttribute("src")`, [frame]), before);
});

test("Copy and Delete in the reader; the card leaves the chat and the stored transcript", async () => {
  await page(`[...document.querySelectorAll(arguments[0] + ' [data-artifact-copy]')][0].click()`, [chat]);
  await waitFor(() => page(`return document.querySelector(arguments[0] + ' [data-artifact-copy]')?.textContent.trim() === "Copied"`, [chat]), { what: "Copied" });
  await page(`setTimeout(() => document.querySelector(arguments[0] + ' [data-artifact-delete]').click(), 0)`, [chat]);
  await answerNativeDialog("Return");
  await waitFor(() => page(`return !document.querySelector(arguments[0] + ' [data-artifact-reader-panel]')`, [chat]), { what: "the reader to close" });
  await waitFor(() => page(`return !document.querySelector(arguments[0] + ' [data-artifact-card="${VISUAL}"]')`, [chat]), { what: "the card to leave the chat" });
  assert.ok(await page(`return !!document.querySelector(arguments[0] + ' [data-artifact-card="${DOC}"]')`, [chat]));
  assert.equal(sql(`SELECT count(*) FROM notes WHERE id = '${VISUAL}'`).trim(), "0");
  const stored = sql(`SELECT json_valid(blocks_json), instr(blocks_json, '${VISUAL}') FROM sessions WHERE id = '${CHAT}'`).trim();
  assert.equal(stored, "1|0");
  assert.equal(sql(`SELECT count(*) FROM orvo_blocks WHERE session_id = '${CHAT}' AND instr(block_json, '${VISUAL}') > 0`).trim(), "0");
  assert.equal(sql("PRAGMA integrity_check").trim(), "ok");
  await shot("artifacts-after-delete");
});

test("a row of the overview's Documents tab opens the document as a page", async () => {
  const panel = '[aria-label="Iris overview"]';
  if (!(await page(`return !!document.querySelector(arguments[0])`, [panel]))) await page(`document.querySelector('[data-orvo-title-overview]')?.click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [panel]), { what: "the overview" });
  await page(`document.querySelector(arguments[0] + ' [data-overview-tab="documents"]').click()`, [panel]);
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [data-document-card="${DOC}"]')`, [panel]), { what: "the Documents row" });
  await page(`document.querySelector(arguments[0] + ' [data-document-card="${DOC}"]').click()`, [panel]);
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [data-artifact-reader="${DOC}"]')`, [panel]), { what: "the document page" });
  assert.ok(await page(`return !!document.querySelector(arguments[0] + ' button[aria-label="Back"]') && !!document.querySelector(arguments[0] + ' button[aria-label="Hide overview"]')`, [panel]));
  await shot("artifacts-documents-page", 400);
  await page(`document.querySelector(arguments[0] + ' [data-artifact-reader-panel] button[aria-label="Back"]').click()`, [panel]);
  await waitFor(() => page(`return !document.querySelector(arguments[0] + ' [data-artifact-reader="${DOC}"]')`, [panel]), { what: "back to the tab" });
});
