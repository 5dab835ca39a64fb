// The appearance layer and the stylesheets in the real webview: stored theme
// values in the first paint, tokens in both schemes, the diff palettes, the
// inset mapping, the text-size hook, scrollbars and container rules.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, waitFor } from "./webdriver.mjs";

let session;

before(async () => {
  session = await openProgram();
  await waitFor(() => session.execute("return !document.getElementById('boot-splash')"), {
    what: "the boot splash to leave",
  });
});

// Reloads the page and waits for the new document (the old one is "complete" too).
async function reload(prelude = "") {
  await session.execute(`${prelude}; window.__beforeReload = true; location.reload();`);
  await waitFor(
    async () => (await session.execute("return !window.__beforeReload && document.readyState === 'complete'")) === true,
    { what: "the reload" },
  );
}

after(async () => {
  if (session) {
    await session.execute("localStorage.clear()").catch(() => {});
    await session.close();
  }
});

// Places an element with the given classes (and optional attributes) in the
// page and returns the listed computed properties.
function probe(html, selector, properties, rootClasses = []) {
  return session.execute(
    `const [html, selector, properties, rootClasses] = arguments;
     const root = document.documentElement;
     const saved = root.className;
     rootClasses.forEach((c) => root.classList.add(c));
     const host = document.createElement("div");
     host.innerHTML = html;
     document.body.appendChild(host);
     const el = host.querySelector(selector);
     const style = getComputedStyle(el);
     const out = {};
     for (const p of properties) out[p] = style.getPropertyValue(p).trim();
     host.remove();
     root.className = saved;
     return out;`,
    [html, selector, properties, rootClasses],
  );
}

test("with nothing stored the window boots dark and neutral", async () => {
  const state = await session.execute(
    `const s = getComputedStyle(document.documentElement);
     return {
       light: document.documentElement.classList.contains("theme-light"),
       hue: s.getPropertyValue("--theme-hue").trim(),
       saturation: s.getPropertyValue("--theme-saturation").trim(),
       dark: s.getPropertyValue("--theme-dark-lightness").trim(),
       sidebar: s.getPropertyValue("--sidebar-opacity").trim(),
     };`,
  );
  assert.deepEqual(state, { light: false, hue: "240", saturation: "0%", dark: "9%", sidebar: "0.72" });
});

test("stored theme values show in the first paint after a reload", async () => {
  await reload(
    `localStorage.setItem("orvex.themeHue", "200");
     localStorage.setItem("orvex.themeSaturation", "30");
     localStorage.setItem("orvex.colorScheme", "light")`,
  );
  // The boot script wrote these before the splash and the application code.
  const state = await session.execute(
    `const root = document.documentElement;
     return { hue: root.style.getPropertyValue("--theme-hue"), light: root.classList.contains("theme-light") };`,
  );
  assert.equal(state.hue, "200");
  assert.equal(state.light, true);
  const bg = await probe('<div style="background-color: var(--color-background-base)"></div>', "div", ["background-color"]);
  const expected = await probe('<div style="background-color: hsl(200 30% 97%)"></div>', "div", ["background-color"]);
  assert.equal(bg["background-color"], expected["background-color"]);
  await reload("localStorage.clear()");
  await waitFor(() => session.execute("return !document.getElementById('boot-splash')"), { what: "the splash" });
});

test("tokens follow the scheme", async () => {
  const dark = await probe('<div style="background-color: var(--color-background-base); color: var(--color-content)"></div>', "div", ["background-color", "color"]);
  assert.deepEqual(dark, { "background-color": "rgb(23, 23, 23)", color: "rgb(235, 235, 235)" });
  const light = await probe('<div style="background-color: var(--color-background-base); color: var(--color-content)"></div>', "div", ["background-color", "color"], [
    "theme-light",
  ]);
  assert.deepEqual(light, { "background-color": "rgb(247, 247, 247)", color: "rgb(46, 46, 46)" });
  const scheme = await probe("<div></div>", "div", ["color-scheme"], ["theme-light"]);
  assert.equal(scheme["color-scheme"], "light");
});

test("the three diff palettes", async () => {
  const cases = [
    [[], "rgb(16, 185, 129)", "rgb(110, 231, 183)"],
    [["diff-palette-colorblind"], "rgb(56, 139, 253)", "rgb(121, 192, 255)"],
    [["diff-palette-high-contrast", "theme-light"], "rgb(5, 80, 174)", "rgb(3, 37, 99)"],
  ];
  for (const [classes, add, fg] of cases) {
    const got = await probe('<div style="background-color: var(--color-diff-add); color: var(--color-diff-add-fg)"></div>', "div", ["background-color", "color"], classes);
    assert.deepEqual(got, { "background-color": add, color: fg }, classes.join(" "));
  }
});

test("workspace themes map only in the inset layout", async () => {
  const ink = `const r = document.documentElement.style;
    r.setProperty("--wt-dark-surface", "#000000"); r.setProperty("--wt-dark-content", "#f5f5f5");`;
  await session.execute(ink);
  const classic = await probe('<div style="background-color: var(--color-background-base)"></div>', "div", ["background-color"], ["has-workspace-theme"]);
  assert.equal(classic["background-color"], "rgb(23, 23, 23)");
  const inset = await probe('<div style="background-color: var(--color-background-base)"></div>', "div", ["background-color"], [
    "has-workspace-theme",
    "layout-inset",
  ]);
  assert.equal(inset["background-color"], "rgb(0, 0, 0)");
  await session.execute(`document.documentElement.style.removeProperty("--wt-dark-surface");
    document.documentElement.style.removeProperty("--wt-dark-content");`);
});

test("fixed pixel sizes follow the interface scale; others do not", async () => {
  await session.execute(`document.documentElement.style.setProperty("--ui-font-size-12", "14.4px");`);
  const scaled = await probe('<span class="text-[12px]">x</span>', "span", ["font-size"]);
  const fixed = await probe('<span class="text-[9px]" style="font-size: 9px">x</span>', "span", ["font-size"]);
  const variant = await probe('<span class="md:text-[12px]" style="font-size: 12px">x</span>', "span", ["font-size"]);
  await session.execute(`document.documentElement.style.removeProperty("--ui-font-size-12");`);
  assert.equal(scaled["font-size"], "14.4px");
  assert.equal(fixed["font-size"], "9px");
  assert.equal(variant["font-size"], "12px");
});

test("no native scrollbars and the four named highlights", async () => {
  const gutter = await session.execute(
    `const el = document.createElement("div");
     el.style.cssText = "width:100px;height:50px;overflow:scroll";
     el.innerHTML = '<div style="height:400px;width:400px"></div>';
     document.body.appendChild(el);
     const w = el.offsetWidth - el.clientWidth;
     el.remove();
     return w;`,
  );
  assert.equal(gutter, 0);
  const names = await session.execute(
    `const found = new Set();
     for (const sheet of document.styleSheets) {
       let rules; try { rules = sheet.cssRules; } catch { continue; }
       for (const rule of rules) {
         const m = /::highlight\\(([\\w-]+)\\)/.exec(rule.selectorText || "");
         if (m) found.add(m[1]);
       }
     }
     return [...found].sort();`,
  );
  assert.deepEqual(names, [
    "orvex-bookmark-quote",
    "orvex-panel-search-match",
    "orvex-transcript-search-current",
    "orvex-transcript-search-match",
  ]);
});

test("container rules: settings rows stack below 560px, the toolbar hides the picker label below 220px", async () => {
  const settings = (width) =>
    probe(
      `<div class="settings-container" style="width:${width}px">
         <div class="settings-row" style="display:flex"><span>Label</span>
           <div class="settings-row-control"><select><option>x</option></select></div></div></div>`,
      ".settings-row",
      ["flex-direction"],
    );
  assert.equal((await settings(559))["flex-direction"], "column");
  assert.equal((await settings(560))["flex-direction"], "row");
  const toolbar = (width) =>
    probe(
      `<div class="composer-toolbar" style="width:${width}px"><button data-access-picker-trigger>
         <span class="icon">i</span><span class="label">Full access</span></button></div>`,
      ".label",
      ["display"],
    );
  assert.equal((await toolbar(219)).display, "none");
  assert.notEqual((await toolbar(220)).display, "none");
  const cell = await probe(
    `<div class="agent-markdown"><table><tr><td data-streamdown="table-cell" data-narrow>a b c</td></tr></table></div>`,
    "td",
    ["white-space"],
  );
  assert.equal(cell["white-space"], "nowrap");
});
