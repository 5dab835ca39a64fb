import { readFileSync } from "node:fs";
import { resolve } from "node:path";

const read = (name: string) => readFileSync(resolve(__dirname, name), "utf8");
const motion = read("motion.css");
const reduced = motion.slice(motion.indexOf("@media (prefers-reduced-motion: reduce)"));

const KEYFRAMES = [
  "popover-open", "modal-backdrop-in", "modal-panel-in", "approval-toast-in", "linked-activity-notice-in",
  "linked-panel-slide", "linked-panel-reveal", "reveal-height-in", "reveal-height-out", "zen-fade-in", "btw-body-in",
  "btw-fade-out", "transcript-find-pulse", "prompt-turn-reveal", "markdown-hover-actions-in", "markdown-block-copied",
  "word-fade-in", "shimmer-text", "composer-mode-shimmer", "zen-fold-open", "zen-fold-close", "zen-step-open",
  "zen-rail-grow", "zen-branch-draw", "zen-step-in", "zen-thinking-pulse", "zen-spin", "orvo-work-tick",
  "pane-ring-travel", "pane-ring-pulse", "terminal-live-bar-1", "terminal-live-bar-2", "terminal-live-bar-3",
  "agent-chat-typing", "agent-chat-typing-fade", "agent-chat-bubble-in", "agent-chat-fade-in", "mascot-hop",
  "mascot-rest", "mascot-talk", "pixel-bob", "pixel-frame-a", "pixel-frame-b", "pixel-eyes-open", "pixel-eyes-closed",
  "pixel-flicker", "orvo-intro-march", "orvo-intro-hop", "orvo-intro-drop", "reset-mascot-happy-in",
  "reset-mascot-spark-in", "orvex-halo", "orvex-sheen", "orvex-ember-glow", "orvex-rise", "orvex-twinkle",
  "turn-mode-halo", "turn-mode-sheen", "plan-step-dot", "plan-step-number", "plan-step-check",
  "orchestrator-edge-draw", "orchestrator-pulse", "orchestrator-node", "orchestrator-ring", "orchestrator-hub",
  "orchestrator-network-rise", "btw-burst-halo", "btw-burst-sheen", "btw-mark-rise", "btw-mark-wobble",
  "astra-welcome-fade", "codex-effort-tiles-clear", "codex-effort-tile-fill", "codex-effort-edge-ripple",
];

describe("motion catalogue", () => {
  it("declares every named keyframe animation", () => {
    const declared = new Set([...motion.matchAll(/@keyframes ([\w-]+)/g)].map((m) => m[1]));
    expect(KEYFRAMES.filter((name) => !declared.has(name))).toEqual([]);
  });

  it.each([
    ["popover-open", "0.17s cubic-bezier(0.16, 1, 0.3, 1) backwards"],
    ["modal-panel-in", "0.2s cubic-bezier(0.16, 1, 0.3, 1) backwards"],
    ["reveal-height-in", "0.24s cubic-bezier(0.2, 0, 0, 1)"],
    ["reveal-height-out", "0.18s cubic-bezier(0.4, 0, 1, 1) forwards"],
    ["transcript-find-pulse", "0.6s cubic-bezier(0.23, 1, 0.32, 1) 3"],
    ["pane-ring-travel", "3.2s linear infinite"],
    ["zen-thinking-pulse", "1.8s ease-in-out infinite"],
    ["agent-chat-bubble-in", "0.38s cubic-bezier(0.2, 1.2, 0.4, 1) both"],
  ])("%s runs %s", (name, timing) => {
    expect(motion).toContain(`animation: ${name} ${timing}`);
  });

  it("declares the motion tokens and the registered ring angle", () => {
    const tokens = read("tokens.css");
    for (const token of [
      "--motion-reorder-duration: 0.16s",
      "--motion-tab-close-duration: 0.2s",
      "--motion-feedback-duration: 0.12s",
      "--motion-ease-out: cubic-bezier(0.22, 1, 0.36, 1)",
      "--motion-tab-ease-out: cubic-bezier(0.3333, 0.6667, 0.6667, 1)",
    ]) {
      expect(tokens).toContain(token);
    }
    expect(tokens).toMatch(/@property --pane-ring-angle \{\s*syntax: "<angle>";\s*inherits: false;\s*initial-value: 0deg;/);
  });

  it("switches off, replaces or hides the effects under reduced motion", () => {
    for (const switchedOff of [".popover-open", ".modal-panel", ".reveal-height-in", ".zen-tool-spin", ".pixel-mascot *"]) {
      expect(reduced).toContain(switchedOff);
    }
    expect(reduced).toMatch(/\.agent-chat-typing-dot \{ animation: agent-chat-typing-fade/);
    expect(reduced).toMatch(/\.turn-celebration,\s*\.btw-burst,\s*\.astra-welcome,\s*\.opus-welcome \{\s*display: none !important;/);
    expect(reduced).not.toContain(".approval-toast");
    expect(reduced).not.toContain(".shimmer-text");
  });
});

describe("design tokens", () => {
  const tokens = read("tokens.css");
  it.each([
    ["--content-lightness: 92%"],
    ["--link-color: #7dd3fc"],
    ["--syntax-invalid: #f44747"],
    ["--popover-highlight-opacity: 10%"],
    ["--code-font-size: 12.5px"],
  ])("declares %s on the root", (declaration) => {
    expect(tokens).toContain(declaration);
  });

  it("scales exactly the ten fixed sizes", () => {
    const hooked = [...tokens.matchAll(/\[class~="text-\[([\d.]+)px\]"\] \{ font-size: var\(--ui-font-size-([\d-]+), ([\d.]+)px\); \}/g)];
    expect(hooked.map((m) => m[1])).toEqual(["7", "8", "10", "10.5", "11", "12", "13", "14", "15", "20"]);
    expect(hooked.every((m) => m[1] === m[3] && m[2] === m[1].replace(".", "-"))).toBe(true);
  });
});
