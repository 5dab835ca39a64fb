// Escape closes the layer a person is looking at, and only that, with real
// key presses (xdotool): a dialog over Settings, Settings over an orvo's
// document page, a popover over a dialog over Settings, the command palette
// and Settings over a chat's find bar.
// Each row opens its layers, then presses Escape once per layer and checks
// that each press closed the top one and left the rest as they were.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { storeOrvoChat } from "./orvo_chat.mjs";
import { invokeIn, openProgram, pressX11Keys, programPids, shot, sql, waitFor } from "./webdriver.mjs";

const CHAT = "escape-orvo-chat";
const ORVO = "escape-orvo";
const DOC = "escape-launch-chart";
const PANEL = '[aria-label="Iris overview"]';
let session;
const page = (script, args = []) => session.execute(script, args);
const present = (css) => page("return !!document.querySelector(arguments[0])", [css]);
const mobileStatus = async () => {
  const answer = await invokeIn(session, "mobile_status");
  assert.ok(answer.ok, answer.error);
  return answer.value;
};
const clickButton = (label) =>
  page(
    `const b = [...document.querySelectorAll('button')].find((e) => e.innerText.trim() === arguments[0] || e.getAttribute('aria-label') === arguments[0]);
     if (!b || b.disabled) return false; b.click(); return true;`,
    [label],
  );

before(async () => {
  session = await openProgram(["typeof window.__orvexWorkspace === 'object' && !!window.__orvexWorkspace.root", "the workspace"], { scriptMs: 30000 });
  const saved = await invokeIn(session, "artifacts_upsert", {
    artifact: { id: DOC, kind: "html", title: "Launch chart", body: "<!DOCTYPE html><html><body><h1>Launches this week</h1></body></html>" },
  });
  assert.equal(saved.ok, true, JSON.stringify(saved));
  await page(
    `localStorage.setItem("orvex:orvo-roster", JSON.stringify([{ id: arguments[0], sessionId: arguments[1], name: "Iris", mascot: "invader", color: "#8b5cf6", projects: [] }]));
     window.dispatchEvent(new Event("orvex:orvos-changed"));`,
    [ORVO, CHAT],
  );
  await storeOrvoChat(session, {
    id: CHAT,
    title: "Iris",
    blocks: [
      { id: "u-1", role: "user", text: "Chart the launches", artifactCards: [{ id: DOC, kind: "html", title: "Launch chart" }] },
      { id: "a-1", role: "assistant", text: "Here is a chart of this week's launches." },
    ],
  });
});

after(async () => {
  if (!session) return;
  await invokeIn(session, "mobile_configure", { enabled: false, openRouter: false, remoteAddress: "" }).catch(() => {});
  await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql(`DELETE FROM sessions WHERE id = '${CHAT}'`);
  sql(`DELETE FROM notes WHERE id = '${DOC}'`);
});

const SETTINGS = "[data-settings-view]";
const READER = `${PANEL} [data-artifact-reader-panel="${DOC}"]`;
const PAIRING = "[data-phones-pairing]";
const ADD_MCP = ".mcp-dialog-backdrop";
const SCOPE_LIST = '[role=listbox][aria-label="Scope"]';
const PALETTE = "[data-file-picker]";
const FIND_BAR = `[data-chat-pane="${CHAT}"] [data-find-bar]`;

// Opens Settings with its own key and waits for them.
async function openSettings() {
  pressX11Keys(["ctrl+comma"]);
  await waitFor(() => present(SETTINGS), { what: "Settings" });
}

async function openSettingsSection(id) {
  await openSettings();
  await page("window.__orvexWorkspace.root.views.openSettings({ section: arguments[0] })", [id]);
  await waitFor(() => page(`return document.querySelector('${SETTINGS}')?.getAttribute('data-section') === arguments[0]`, [id]), { what: `the ${id} page` });
}

// The orvo's overview → "Documents" → the document's page, with "Back".
async function openReader() {
  await waitFor(() => present(`[data-orvo-row="${ORVO}"]`), { what: "the orvo on the rail" });
  await page(`document.querySelector('[data-orvo-row="${ORVO}"]').click()`);
  await waitFor(async () => {
    if (!(await present(PANEL))) await page(`document.querySelector('[data-orvo-title-overview]')?.click()`);
    return present(PANEL);
  }, { what: "the overview" });
  await page(`document.querySelector(arguments[0] + ' [data-overview-tab="documents"]').click()`, [PANEL]);
  await waitFor(() => present(`${PANEL} [data-document-card="${DOC}"]`), { what: "the Documents row" });
  await page(`document.querySelector(arguments[0] + ' [data-document-card="${DOC}"]').click()`, [PANEL]);
  await waitFor(() => present(READER), { what: "the document page" });
  assert.ok(await present(`${READER} button[aria-label="Back"]`));
}

// The orvo's chat in the window, its find bar open from the transcript.
async function openFindBar() {
  await waitFor(() => present(`[data-orvo-row="${ORVO}"]`), { what: "the orvo on the rail" });
  // The row shows the orvo's chat, or hides it when it is shown already.
  const TRANSCRIPT = `[data-chat-pane="${CHAT}"] .agent-transcript`;
  if (!(await present(TRANSCRIPT))) await page(`document.querySelector('[data-orvo-row="${ORVO}"]').click()`);
  await waitFor(() => present(TRANSCRIPT), { what: "the orvo's chat" });
  await page(`document.querySelector('[data-chat-pane="${CHAT}"] .agent-transcript').click()`);
  pressX11Keys(["ctrl+f"]);
  await waitFor(() => page("return document.activeElement?.matches(arguments[0] + ' input') ?? false", [FIND_BAR]), { what: "the focused find bar" });
}

// Rows: how the layers are opened (bottom first) and, per layer from the top
// down, its selector and what else must hold once Escape has closed it.
const rows = [
  {
    name: "a dialog over Settings",
    async open() {
      await openSettingsSection("connections");
      assert.ok(await waitFor(() => clickButton("Pair phone"), { what: "Pair phone" }));
      await waitFor(() => present(`${PAIRING} .phones-code img`), { what: "the pairing code" });
      const status = await mobileStatus();
      assert.equal(status.enabled && status.listening, true, JSON.stringify(status));
    },
    layers: [
      { css: PAIRING, async closed() { await waitFor(async () => (await mobileStatus()).enabled === false, { what: "phone access off" }); } },
      { css: SETTINGS },
    ],
  },
  {
    name: "Settings over an orvo's document page",
    async open() {
      await openReader();
      await openSettings();
      assert.equal(await page("return document.querySelector(arguments[0]).getClientRects().length", [READER]), 0, "the page is hidden under Settings");
    },
    layers: [{ css: SETTINGS }, { css: READER }],
  },
  {
    name: "a popover over a dialog over Settings",
    async open() {
      await openSettingsSection("mcp");
      assert.ok(await waitFor(() => clickButton("Add MCP server"), { what: "Add MCP server" }));
      await waitFor(() => present(ADD_MCP), { what: "the Add MCP server dialog" });
      await page(`document.querySelector('${ADD_MCP} button[aria-label^="Scope:"]').click()`);
      await waitFor(() => present(SCOPE_LIST), { what: "the Scope list" });
    },
    layers: [{ css: SCOPE_LIST }, { css: ADD_MCP }, { css: SETTINGS }],
  },
  {
    name: "the command palette over a chat's find bar",
    async open() {
      await openFindBar();
      pressX11Keys(["ctrl+shift+p"]);
      await waitFor(() => present(`${PALETTE} input`), { what: "the command palette" });
    },
    layers: [{ css: PALETTE }, { css: FIND_BAR }],
  },
  {
    name: "Settings over a chat's find bar",
    async open() {
      await openFindBar();
      await openSettings();
    },
    layers: [{ css: SETTINGS }, { css: FIND_BAR }],
  },
];

for (const row of rows) {
  test(`Escape closes one layer at a time: ${row.name}`, async () => {
    await row.open();
    const stem = row.name.replace(/\W+/g, "-");
    await shot(`escape-layers-${stem}`, 300);
    for (const [i, layer] of row.layers.entries()) {
      pressX11Keys(["Escape"]);
      await waitFor(async () => !(await present(layer.css)), { what: `Escape to close ${layer.css}` });
      await layer.closed?.();
      // Every layer below is still open.
      for (const below of row.layers.slice(i + 1)) assert.ok(await present(below.css), `${below.css} closed with ${layer.css}`);
    }
  });
}
