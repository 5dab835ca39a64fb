// Rendered markdown backed by files, in the real webview: a previewed
// document's own images are read beside it through the core, an image that
// leaves the project stays alt text, a mermaid fence draws, and a file link's
// context menu offers the file actions.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openWithWorkspace, PAGE_LOADED, shot, waitFor } from "./webdriver.mjs";

let session;
let folder;
// A 24 by 12 PNG of one colour.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAABgAAAAMCAIAAAD3UuoiAAAAF0lEQVR4nGMwmPCAKohh1KBRg0YNwocAJEzUEHiWm/YAAAAASUVORK5CYII=",
  "base64",
);

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "orvex-e2e-mdfiles-"));
  mkdirSync(join(folder, "docs", "img"), { recursive: true });
  mkdirSync(join(folder, "src"));
  writeFileSync(join(folder, "docs", "img", "chart.png"), PNG);
  writeFileSync(join(folder, "src", "main.ts"), "export const main = 1;\n");
  writeFileSync(
    join(folder, "docs", "guide.md"),
    [
      "# Guide",
      "",
      "The chart:",
      "",
      "![chart](img/chart.png)",
      "",
      "![secret](../../outside.png)",
      "",
      "Start in [the entry](../src/main.ts) or `main.ts`.",
      "",
      "```mermaid",
      "graph LR",
      "  A[Start] --> B[Done]",
      "```",
      "",
    ].join("\n"),
  );
  const guide = join(folder, "docs", "guide.md");
  session = await openWithWorkspace(
    {
      tabs: [{ kind: "session", id: "tab-md", layout: { type: "leaf", id: "pane-md" }, focusedId: "pane-md", editorPanes: [{ id: "pane-md", files: [{ id: "f-md", path: guide, cwd: folder }], activeFileId: "f-md" }], terminalPanes: [] }],
      sessions: [],
      activeTabId: "tab-md",
      projectCwd: folder,
    },
    PAGE_LOADED,
  );
});

after(async () => {
  if (session) await session.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("a previewed document shows its own images, keeps others as alt text, draws its diagram and offers the file-link menu", async () => {
  const preview = `[data-file-editor-path="${join(folder, "docs", "guide.md")}"] [role="region"][aria-label="Markdown preview"]`;
  const size = await waitFor(
    () => session.execute(`const img = document.querySelector('${preview} img[data-document-image]'); return img && img.complete && img.naturalWidth ? [img.naturalWidth, img.getAttribute("data-document-image")] : null;`),
    { what: "the document's image", timeoutMs: 30000 },
  );
  assert.deepEqual(size, [24, "docs/img/chart.png"]);
  const blocked = await session.execute(`return [...document.querySelectorAll('${preview} [data-blocked-image-source]')].map((e) => e.textContent);`);
  assert.deepEqual(blocked, ["secret"]);
  await waitFor(() => session.execute(`return !!document.querySelector('${preview} [data-mermaid-diagram] svg');`), { what: "the diagram", timeoutMs: 30000 });

  await session.execute(`const a = document.querySelector('${preview} [data-file-link]'); const r = a.getBoundingClientRect(); a.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 4, clientY: r.bottom }));`);
  const items = await waitFor(
    () => session.execute(`const m = document.querySelector('[aria-label="File link actions"]'); return m ? [...m.querySelectorAll('[role="menuitem"]')].map((e) => e.getAttribute("aria-label")) : null;`),
    { what: "the file-link menu" },
  );
  assert.deepEqual(items, ["Open in Orvex", "Open in Default App", "Open Containing Folder", "Copy Path", "Copy Relative Path"]);
  // The picture waits for the menu's entrance to finish.
  await new Promise((resolve) => setTimeout(resolve, 400));
  await shot("markdown-file-link-menu");
});
