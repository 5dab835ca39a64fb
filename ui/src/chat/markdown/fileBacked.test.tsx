import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { FakeBridge, flush } from "../../harness/testing/fakeBridge";
import { invalidate, setKnownProjectsSource } from "../../files";
import { MarkdownView } from "./MarkdownView";
import { MarkdownPreview, MarkdownSource } from "./MarkdownPreview";

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0];
const APP = "/w/app";
let bridge: FakeBridge;
let copied: string[];
let urls: number;

beforeEach(() => {
  cleanup();
  invalidate();
  bridge = new FakeBridge().install();
  setKnownProjectsSource(() => ({ projects: [], groups: [] }));
  bridge.handle("list_project_files", () => [{ name: "main.ts", path: `${APP}/src/main.ts`, relative: "src/main.ts" }]);
  bridge.handle("stat_files", (args) => (args.paths as string[]).map((path) => ({ path, mtimeMs: null })));
  bridge.handle("open_path_with_default_app", () => null);
  bridge.handle("reveal_path", () => null);
  copied = [];
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (t: string) => void copied.push(t) } });
  urls = 0;
  URL.createObjectURL = vi.fn(() => `blob:image/${++urls}`);
});
afterEach(() => cleanup());

const menuItems = () => [...document.querySelectorAll('[aria-label="File link actions"] [role="menuitem"]')].map((e) => e.getAttribute("aria-label"));
const pick = async (label: string) => {
  fireEvent.click(screen.getByRole("menuitem", { name: label }));
  await act(() => flush());
};

describe("file-link menu", () => {
  it("offers the file actions on links and file chips, working on the project's own path", async () => {
    const open = vi.fn();
    const { container } = render(<MarkdownView text={"See [the entry](src/main.ts:12) and `main.ts`."} cwd={APP} onOpenFile={open} />);
    fireEvent.contextMenu(container.querySelector("[data-file-link]")!);
    expect(menuItems()).toEqual(["Open in Orvex", "Open in Default App", "Open Containing Folder", "Copy Path", "Copy Relative Path"]);
    await pick("Open in Orvex");
    expect(open).toHaveBeenCalledWith(`${APP}/src/main.ts`, 12, undefined);

    // The bare name of the chip is found among the project's files before the core is asked.
    fireEvent.contextMenu(container.querySelector("[data-file-code]")!);
    await pick("Open in Default App");
    expect(bridge.commands("open_path_with_default_app").map((c) => c.args.path)).toEqual([`${APP}/src/main.ts`]);
    fireEvent.contextMenu(container.querySelector("[data-file-code]")!);
    await pick("Open Containing Folder");
    expect(bridge.commands("reveal_path").map((c) => c.args.path)).toEqual([`${APP}/src/main.ts`]);
    fireEvent.contextMenu(container.querySelector("[data-file-code]")!);
    await pick("Copy Path");
    fireEvent.contextMenu(container.querySelector("[data-file-code]")!);
    await pick("Copy Relative Path");
    expect(copied).toEqual([`${APP}/src/main.ts`, "src/main.ts"]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("disables opening here without a handler, leaves out the relative path without a folder, and shows failures until dismissed", async () => {
    bridge.handle("open_path_with_default_app", () => Promise.reject("No application knows this file"));
    bridge.handle("reveal_path", () => Promise.reject("The folder is gone"));
    const { container } = render(<MarkdownView text={"[notes](/tmp/notes.md)"} />);
    fireEvent.contextMenu(container.querySelector("[data-file-link]")!);
    expect(menuItems()).toEqual(["Open in Orvex", "Open in Default App", "Open Containing Folder", "Copy Path"]);
    expect(screen.getByRole("menuitem", { name: "Open in Orvex" }).getAttribute("aria-disabled")).toBe("true");
    await pick("Open in Default App");
    expect(bridge.commands("open_path_with_default_app")[0].args.path).toBe("/tmp/notes.md");
    expect(screen.getByRole("alert").textContent).toContain("Could not open the file in its default app: No application knows this file");

    fireEvent.contextMenu(container.querySelector("[data-file-link]")!);
    await pick("Open Containing Folder");
    expect(screen.getByRole("alert").textContent).toContain("Could not complete the file action: The folder is gone");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("file chips", () => {
  it("show the file's image on hover when local media is on", async () => {
    bridge.handle("read_binary_file", () => PNG);
    const { container } = render(<MarkdownView text={"Look at `docs/shot.png:3` and `main.ts`"} cwd={APP} localMedia />);
    const [image, code] = [...container.querySelectorAll("[data-file-code]")];
    fireEvent.pointerEnter(code, { pointerType: "mouse" });
    fireEvent.pointerEnter(image, { pointerType: "mouse" });
    const card = await screen.findByLabelText(`Preview of ${APP}/docs/shot.png`, undefined, { timeout: 3000 });
    await vi.waitFor(() => expect(card.querySelector("img")?.getAttribute("src")).toMatch(/^blob:image\//));
    expect(bridge.commands("read_binary_file").map((c) => c.args.path)).toEqual([`${APP}/docs/shot.png`]);
    // Closing the card releases its own object URL.
    const revoked = vi.fn();
    URL.revokeObjectURL = revoked;
    cleanup();
    expect(revoked).toHaveBeenCalledWith("blob:image/1");
  });

  it.each([
    ["bytes that are no image", () => [0x25, 0x50, 0x44, 0x46, 0x2d]],
    ["an empty file", () => []],
    ["a file that is gone", () => Promise.reject("No such file or directory")],
  ])("say they can't preview %s", async (_name, read) => {
    let answer: (() => void) | null = null;
    bridge.handle("read_binary_file", () => new Promise((resolve) => (answer = () => resolve(read()))));
    const { container } = render(<MarkdownView text={"See `docs/other.png`"} cwd={APP} localMedia />);
    fireEvent.pointerEnter(container.querySelector("[data-file-code]")!, { pointerType: "mouse" });
    const loading = await screen.findByRole("status", { name: "Loading image preview" }, { timeout: 3000 });
    expect(loading.closest("[data-file-preview]")?.getAttribute("aria-label")).toBe(`Preview of ${APP}/docs/other.png`);
    await vi.waitFor(() => expect(answer).not.toBeNull());
    await act(async () => answer!());
    await screen.findByText("Can't preview this image");
    expect(screen.queryByRole("status", { name: "Loading image preview" })).toBeNull();
  });
});

describe("file-backed images", () => {
  it("asks for a note asset's file once and shows it from the webview address", async () => {
    bridge.handle("notes_image_path", (args) => `/data/note-assets/n1/${String(args.asset).split("/").pop()}`);
    const text = "![one](/note-assets/n1/a.png)\n\n![again](/note-assets/n1/a.png)";
    const { container } = render(<MarkdownView text={text} />);
    await act(() => flush());
    const images = [...container.querySelectorAll("img[data-note-image]")];
    expect(images.map((i) => i.getAttribute("data-note-image"))).toEqual(["/note-assets/n1/a.png", "/note-assets/n1/a.png"]);
    expect(images[0].getAttribute("src")).toBe(`asset://localhost/${encodeURIComponent("/data/note-assets/n1/a.png")}`);
    cleanup();
    render(<MarkdownView text={text} />);
    await act(() => flush());
    expect(bridge.commands("notes_image_path").map((c) => c.args)).toEqual([{ asset: "/note-assets/n1/a.png" }]);
  });

  it("loads project-image addresses inside the project only, and falls back to the alt text", async () => {
    bridge.handle("canonicalize_project_image_path", (args) => ({ root: APP, path: args.path }));
    bridge.handle("read_project_image_file", (args) => (String(args.path).endsWith("gone.png") ? Promise.reject("No such file") : PNG));
    const address = (path: string) => `orvex-project-image:${encodeURIComponent(path)}`;
    const text = (path: string, alt: string) => `![${alt}](${address(path)})`;

    const inside = render(<MarkdownView text={text(`${APP}/shot.png`, "shot")} cwd={APP} />);
    await act(() => flush());
    const shown = inside.container.querySelector("img[data-project-image]")!;
    expect(shown.getAttribute("src")).toMatch(/^blob:image\//);
    fireEvent.contextMenu(shown);
    await pick("Copy Path");
    expect(copied).toEqual([`${APP}/shot.png`]);
    cleanup();

    const open = vi.fn();
    for (const [cwd, path] of [[APP, "/elsewhere/x.png"], [undefined, `${APP}/x.png`], ["remote://box/w/app", "remote://box/w/app/x.png"]] as const) {
      const { container } = render(<MarkdownView text={text(path, "outside")} cwd={cwd} onOpenFile={open} />);
      await act(() => flush());
      expect(container.querySelector("img")).toBeNull();
      expect(container.querySelector("[data-blocked-image-source]")?.textContent).toBe("outside");
      expect(screen.queryByText("Open file")).toBeNull();
      cleanup();
    }
    expect(bridge.commands("read_project_image_file").map((c) => c.args.path)).toEqual([`${APP}/shot.png`]);

    render(<MarkdownView text={text(`${APP}/gone.png`, "gone")} cwd={APP} onOpenFile={open} />);
    await act(() => flush());
    fireEvent.click(screen.getByRole("button", { name: "Open gone" }));
    expect(open).toHaveBeenCalledWith(`${APP}/gone.png`);
  });

  it("reads a previewed document's images beside it and blocks every source that leaves the root", async () => {
    bridge.handle("read_project_image", () => PNG);
    const sources: [string, string | null][] = [
      ["img/a.png", "docs/img/a.png"],
      ["/assets/b.PNG", "assets/b.PNG"],
      ["shots/c%20d.webp?raw=1#top", "docs/shots/c d.webp"],
      ["../../outside.png", null],
      ["https://example.com/e.png", null],
      ["//example.com/f.png", null],
      ["~/g.png", null],
      ["h%00.png", null],
      ["notes.txt", null],
    ];
    const text = [...sources.map(([src], i) => `![alt${i}](${src})`), '<img src="img\\back.png" alt="backslash">'].join("\n\n");
    const { container } = render(<MarkdownView text={text} cwd={APP} documentPath={`${APP}/docs/readme.md`} />);
    await act(() => flush());
    expect(bridge.commands("read_project_image").map((c) => c.args)).toEqual(sources.filter(([, r]) => r).map(([, path]) => ({ root: APP, path })));
    const blocked = [...container.querySelectorAll("[data-blocked-image-source]")].map((e) => e.textContent);
    expect(blocked).toEqual([...sources.flatMap(([, r], i) => (r ? [] : [`alt${i}`])), "backslash"]);
    expect(container.querySelectorAll("img[data-document-image]")).toHaveLength(3);
    // Document images carry no copy overlay.
    expect(container.querySelector('[data-block-actions="image"]')).toBeNull();
  });
});

describe("markdown views of files", () => {
  it("marks the source's heading lines and keeps its line breaks", () => {
    const text = "# Title\nbody #1\n   ### Three spaces\n    #### four spaces is code\n#nospace\n######\n####### seven";
    const { container } = render(<MarkdownSource text={text} />);
    expect(screen.getByRole("region", { name: "Markdown source" }).tabIndex).toBe(0);
    expect([...container.querySelectorAll(".markdown-source-heading")].map((e) => e.textContent?.trimEnd())).toEqual(["# Title", "   ### Three spaces", "######"]);
    expect(container.querySelector("pre")?.textContent).toBe(text);
  });

  it("shows the header and the text in a focusable preview, single line breaks kept", () => {
    render(<MarkdownPreview header={<h6>Front</h6>} text={"first line\nsecond line\n\n```\ncode\nlines\n```"} hardBreaks />);
    const region = screen.getByRole("region", { name: "Markdown preview" });
    expect(region.tabIndex).toBe(0);
    expect(region.firstElementChild?.textContent).toBe("Front");
    expect(region.querySelector("p")?.innerHTML).toBe("first line<br>second line");
    expect(region.querySelector("pre br")).toBeNull();
  });
});
