import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { cpSync, readdirSync } from "node:fs";
import { resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const __dirname = dirname(fileURLToPath(import.meta.url));

// Whole-window glass is on by default only where the system draws it behind
// the page; Linux gets the opaque background. The preference and the boot
// script that paints before it both take this one value.
const bodyGlassDefault = process.platform !== "linux";

const bootDefaults = {
  name: "orvex-boot-defaults",
  transformIndexHtml: (html: string) => html.replaceAll("__BODY_GLASS_DEFAULT__", String(bodyGlassDefault)),
};

// The whiteboard's drawing library loads its fonts from the page's assets:
// its font files (without the large CJK family, which the library then
// draws with a system font) are copied next to the built pages.
const excalidrawFonts = {
  name: "orvex-excalidraw-fonts",
  apply: "build" as const,
  writeBundle() {
    const from = resolve(__dirname, "node_modules/@excalidraw/excalidraw/dist/prod/fonts");
    for (const family of readdirSync(from)) {
      if (family !== "Xiaolai") cpSync(resolve(from, family), resolve(__dirname, "dist/excalidraw/fonts", family), { recursive: true });
    }
  },
};

// Four pages, each with its own entry module; the built files are embedded
// into the executable, so every path is relative to the application scheme.
export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), bootDefaults, excalidrawFonts],
  define: {
    __BODY_GLASS_DEFAULT__: JSON.stringify(bodyGlassDefault),
    // The releases page named where the program cannot update itself; a build setting, empty by default.
    __RELEASES_PAGE__: JSON.stringify(process.env.ORVEX_RELEASES_PAGE ?? ""),
    // GitHub build settings, the same the core is built with (empty repository: no star prompt).
    // (The unit tests name a fixture repository so that the star prompt's page address exists.)
    __OWN_GITHUB_REPOSITORY__: JSON.stringify(process.env.ORVEX_OWN_GITHUB_REPOSITORY ?? (process.env.VITEST ? "acme/orvex" : "")),
    __GITHUB_HOST__: JSON.stringify(process.env.ORVEX_GITHUB_HOST || "github.com"),
    __CLAUDE_WEB_HOST__: JSON.stringify(process.env.ORVEX_CLAUDE_WEB_HOST || "claude.ai"),
    __CODEX_WEB_HOST__: JSON.stringify(process.env.ORVEX_CODEX_WEB_HOST || "chatgpt.com"),
    // The package identifier of the phone companion app, whose own notifications are never mirrored as banners.
    __PHONE_COMPANION_PACKAGE__: JSON.stringify(process.env.ORVEX_PHONE_COMPANION_PACKAGE || "com.orvex.mobile"),
    __GH_INSTALL_PAGE__: JSON.stringify(process.env.ORVEX_GH_INSTALL_PAGE || "https://cli.github.com/"),
  },
  resolve: { alias: { "@": resolve(__dirname, "src") } },
  // The highlighting worker loads its grammars on demand, so it is a module worker.
  worker: { format: "es" },
  // The development server of the development build, whose windows take every
  // page from it; its client reaches the socket for hot updates at this
  // address (the pages' own origin is the application scheme's).
  server: { port: 1420, strictPort: true, host: "127.0.0.1", ws: { protocol: "ws", host: "127.0.0.1", clientPort: 1420 } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        quickComposer: resolve(__dirname, "quick-composer.html"),
        shareBar: resolve(__dirname, "share-bar.html"),
        orvoChat: resolve(__dirname, "orvo-chat.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts", "src/files/testing/iconThemeSettles.ts"],
    // The suite runs hundreds of files at once; a loaded machine stretches
    // real-time waits well past the default five seconds.
    testTimeout: 30_000,
  },
});
