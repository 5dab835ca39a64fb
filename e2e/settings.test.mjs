// Settings in the real program: Ctrl+, opens them in place of the workspace,
// the search reveals the row it finds, the shortcut recorder takes real key
// presses, and a preference changed in one window reaches a second window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { closeProgram, openWorkspaceWindow, pressX11Keys, shot, typeX11Text, waitFor } from "./webdriver.mjs";

let session;
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const pressKeys = (keys) => pressX11Keys(keys, { delay: 12 });
const typeText = (text) => typeX11Text(text);

const settingsOpen = () => page("return !!document.querySelector('[data-settings-view]')");
const sectionShown = () => page("return document.querySelector('[data-settings-view]')?.getAttribute('data-section') ?? null");
// The display shows a scroll or a click a frame or two later.
const settleThenShot = async (name) => {
  await new Promise((r) => setTimeout(r, 250));
  await shot(name);
};
const openSection = async (id) => {
  await page(`document.querySelector('[data-settings-section="${id}"]').click()`);
  await waitFor(async () => (await sectionShown()) === id, { what: `the ${id} page` });
};

before(async () => {
  session = await openWorkspaceWindow(WORKSPACE);
});

after(() => closeProgram(session));

test("Ctrl+, opens settings in place of the workspace; Escape closes them", async () => {
  pressKeys(["ctrl+comma"]);
  await waitFor(settingsOpen, { what: "the settings view" });
  const header = await page("return document.querySelector('.settings-header-title').innerText.replace(/\\s+/g, ' ')");
  assert.match(header, /^Settings \/ \w+/);
  const nav = await page("return [...document.querySelectorAll('[data-settings-nav] .settings-nav-heading')].map((e) => e.innerText)");
  assert.deepEqual(nav, ["App", "Agents", "Workspace"]);
  assert.equal(await page("return document.querySelectorAll('[data-settings-section]').length"), 17);
  await openSection("general");
  await shot("settings-general");
  pressKeys(["Escape"]);
  await waitFor(async () => !(await settingsOpen()), { what: "settings to close" });
  assert.equal(await page("return !!document.querySelector('[data-workspace-tab][data-active]')?.offsetParent"), true);
});

test("the Settings button of the title bar or the project rail opens settings", async () => {
  const button = await page(`const b = document.querySelector('[data-title-bar] button[aria-label^="Settings"], [data-project-shortcuts] button[aria-label="Settings"], [data-project-rail] .project-rail-settings');
    if (!b) return null;
    b.setAttribute('data-test-settings-button', '');
    return b.textContent.includes('Settings') || b.getAttribute('aria-label');`);
  assert.ok(button, "a Settings button in the title bar or on the rail");
  await settleThenShot("workspace-settings-button");
  await session.click("[data-test-settings-button]");
  await waitFor(settingsOpen, { what: "the settings view" });
  await page("window.__orvexWorkspace.root.views.closeSettings()");
});

test("searching glass lists the Part's order; choosing a row switches the page, centres and highlights it", async () => {
  pressKeys(["ctrl+comma"]);
  await waitFor(settingsOpen, { what: "the settings view" });
  await openSection("chat");
  await page("document.querySelector('[data-settings-search] input').focus()");
  typeText("glass");
  const results = await waitFor(
    async () => {
      const r = await page(`if (document.querySelector('[data-settings-search] input').value !== 'glass') return [];
        return [...document.querySelectorAll('.settings-search-result')].map((e) => e.innerText.replace(/\\s+/g, ' ').trim())`);
      return r.length ? r : false;
    },
    { what: "search results" },
  );
  assert.deepEqual(results, ["Glass strength Appearance", "Main pane glass Appearance", "Blur radius Appearance", "Sidebar opacity Appearance", "Appearance Page"]);
  await shot("settings-search-glass");
  pressKeys(["Down", "Return"]);
  await waitFor(async () => (await sectionShown()) === "appearance", { what: "the Appearance page" });
  const revealed = await waitFor(
    () =>
      page(`const el = document.getElementById('setting-main-pane-glass');
        if (!el || !el.hasAttribute('data-revealed')) return false;
        const r = el.getBoundingClientRect(), s = document.querySelector('[data-settings-scroll]').getBoundingClientRect();
        return Math.abs((r.top + r.bottom) / 2 - (s.top + s.bottom) / 2) < 60 ? 'centred' : false;`),
    { what: "the revealed row in the middle" },
  );
  assert.equal(revealed, "centred");
  assert.equal(await page("return document.querySelector('[data-settings-search] input').value"), "");
  await shot("settings-appearance-revealed");
  await waitFor(() => page("return !document.getElementById('setting-main-pane-glass').hasAttribute('data-revealed')"), { what: "the highlight to end", timeoutMs: 4000 });

  // Escape in the search popover closes only the popover.
  await page("document.querySelector('[data-settings-search] input').focus()");
  typeText("zzz");
  await waitFor(() => page("return document.querySelector('.settings-search-empty')?.innerText === 'No matching settings'"), { what: "no matching settings" });
  pressKeys(["Escape"]);
  await waitFor(() => page("return !document.querySelector('.settings-search-empty')"), { what: "the popover to close" });
  assert.equal(await settingsOpen(), true);
  pressKeys(["Escape"]);
  await waitFor(async () => !(await settingsOpen()), { what: "settings to close" });
});

test("the shortcut recorder refuses a combination another command owns and keeps the old keys", async () => {
  pressKeys(["ctrl+comma"]);
  await waitFor(settingsOpen, { what: "the settings view" });
  await openSection("keybindings");
  const field = `[data-keybinding="Tab: Close All"] input`;
  const before = await page(`return document.querySelector('${field}').value`);
  await page(`document.querySelector('${field}').focus()`);
  await waitFor(() => page(`return document.querySelector('${field}').dataset.shortcutRecorderActive === 'true'`), { what: "recording" });
  assert.equal(await page(`return document.querySelector('${field}').value`), "Record…");
  pressKeys(["ctrl+t"]);
  const error = await waitFor(() => page(`return document.querySelector('[data-keybinding="Tab: Close All"] [role=alert]')?.innerText ?? false`), { what: "the conflict message" });
  assert.equal(error, "Already used by Tab: New");
  assert.equal(await page(`return document.querySelector('${field}').value`), before);
  await page(`document.querySelector('[data-keybinding="Tab: Close All"]').scrollIntoView({ block: 'center' })`);
  await settleThenShot("settings-keybindings-conflict");
  // The filter keeps its count in step.
  await page("document.querySelector('[aria-label=\"Filter keybindings\"]').focus()");
  typeText("zen");
  await waitFor(() => page("return /^\\d+ bindings?$/.test(document.querySelector('[data-binding-count]').innerText) && document.querySelectorAll('[data-keybinding]').length === Number(document.querySelector('[data-binding-count]').innerText.split(' ')[0])"), { what: "the filtered count" });
  await page("document.activeElement.blur()");
  pressKeys(["Escape"]);
  await waitFor(async () => !(await settingsOpen()), { what: "settings to close" });
});

test("every built-in page draws its rows", async () => {
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'chat' })");
  await waitFor(async () => (await sectionShown()) === "chat", { what: "the Chat page" });
  assert.ok(await page("return !!document.getElementById('setting-transcript-layout') && !!document.getElementById('setting-session-metadata-instructions')"));
  await settleThenShot("settings-chat");
  // A helper tool whose own tools can't be turned off is named as such under its model row.
  await page("window.__orvexWorkspace.root.views.closeSettings()");
  await page(`localStorage.setItem("orvex.aiHelper", JSON.stringify({ mode: "custom", primary: { provider: "antigravity-cli" }, fallback: { provider: "codex" } }))`);
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'chat' })");
  await waitFor(() => page("return !!document.querySelector('#setting-ai-helper-primary [data-helper-trust]')"), { what: "the helper trust note" });
  assert.deepEqual(await page("return [...document.querySelectorAll('[data-helper-trust]')].map((e) => e.closest('[data-setting-id]').dataset.settingId + ': ' + e.innerText)"), [
    "ai-helper-primary: Antigravity CLI's built-in tools can't be switched off. If it tries to use one, Orvex stops it and the reply fails.",
  ]);
  await page("document.getElementById('setting-ai-helper-primary').scrollIntoView({ block: 'center' })");
  await settleThenShot("settings-chat-helper-trust");
  await page("localStorage.removeItem('orvex.aiHelper')");
  await openSection("archive");
  const archive = await page("return document.querySelector('[data-settings-scroll]').innerText");
  assert.match(archive, /No archived projects\./);
  await settleThenShot("settings-archive");
  await openSection("general");
  assert.ok(await page("return !!document.getElementById('setting-notifications') && !!document.getElementById('setting-update')"));
  await page("document.getElementById('setting-update').scrollIntoView({ block: 'center' })");
  await settleThenShot("settings-general-about");
  await openSection("appearance");
  await page("document.getElementById('setting-windows-wallpaper').scrollIntoView({ block: 'center' })");
  await settleThenShot("settings-appearance-wallpaper");
  // In the light scheme the translucency controls are off and the lightness row edits the light value.
  await session.click('[role=radiogroup][aria-label="Theme"] [role=radio]:nth-child(3)');
  await waitFor(() => page("return document.documentElement.classList.contains('theme-light')"), { what: "the light scheme" });
  const light = await page(`return {
    label: document.querySelector('#setting-dark-lightness .settings-row-label').innerText,
    opacity: document.querySelector('[aria-label="Sidebar opacity"]').disabled,
    blur: document.querySelector('[aria-label="Blur radius"]').disabled,
    glass: document.querySelector('[aria-label="Main pane glass"]').disabled,
  }`);
  assert.deepEqual(light, { label: "Light-mode lightness", opacity: true, blur: true, glass: true });
  await page("document.getElementById('setting-sidebar-opacity').scrollIntoView({ block: 'center' })");
  await settleThenShot("settings-appearance-light");
  await session.click('[role=radiogroup][aria-label="Theme"] [role=radio]:nth-child(2)');
  await waitFor(() => page("return !document.documentElement.classList.contains('theme-light')"), { what: "the dark scheme again" });
  // A menu choice from the keyboard: Home and Enter choose the first option, Arrow Down and Tab the next.
  const trigger = () => page("return document.querySelector('#setting-group-colors button[aria-haspopup=listbox]').getAttribute('aria-label')");
  await session.click("#setting-group-colors button[aria-haspopup=listbox]");
  await waitFor(() => page("return document.activeElement?.getAttribute('role') === 'listbox'"), { what: "the focused list" });
  pressKeys(["Home", "Return"]);
  await waitFor(async () => (await trigger()) === "Group colours: Off", { what: "Off chosen" });
  assert.equal(await page("return localStorage.getItem('orvex.groupColorStyle')"), "off");
  await session.click("#setting-group-colors button[aria-haspopup=listbox]");
  await waitFor(() => page("return document.activeElement?.getAttribute('role') === 'listbox'"), { what: "the focused list" });
  pressKeys(["Up", "Down", "Tab"]);
  await waitFor(async () => (await trigger()) === "Group colours: Tint", { what: "Tint chosen with Tab" });
  assert.equal(await page("return document.activeElement?.getAttribute('aria-haspopup')"), "listbox");
  await page("window.__orvexWorkspace.root.views.closeSettings()");
});

test("a preference changed on the Appearance page in one window reaches a second window", async () => {
  const first = await session.cmd("GET", "/window");
  await session.cmd("POST", "/window/new", { type: "window" });
  const second = (await session.cmd("GET", "/window/handles")).find((h) => h !== first);
  await session.cmd("POST", "/window", { handle: second });
  await waitFor(() => page(`return ${WORKSPACE[0]}`), { what: "the second window's workspace" });
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'appearance' })");
  await waitFor(async () => (await sectionShown()) === "appearance", { what: "the second window's Appearance page" });
  const strong = `[role=radiogroup][aria-label="Dim other panes"] [role=radio]:nth-child(3)`;
  assert.equal(await page(`return document.querySelector('${strong}').getAttribute('aria-checked')`), "false");

  await session.cmd("POST", "/window", { handle: first });
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'appearance' })");
  await waitFor(async () => (await sectionShown()) === "appearance", { what: "the first window's Appearance page" });
  await session.click(strong);
  await session.click('[aria-label="Violet"]');
  await settleThenShot("settings-appearance");

  await session.cmd("POST", "/window", { handle: second });
  await waitFor(() => page(`return document.querySelector('${strong}').getAttribute('aria-checked') === 'true'`), { what: "Strong in the second window" });
  await waitFor(() => page("return document.documentElement.style.getPropertyValue('--user-accent-color') === '#8b5cf6'"), { what: "the accent in the second window" });
  await session.cmd("DELETE", "/window");
  await session.cmd("POST", "/window", { handle: first });
  await page("window.__orvexWorkspace.root.views.closeSettings()");
});
