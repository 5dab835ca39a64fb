// Reading and writing a large stored workspace (100 tabs, 400 panes, 2,000
// sessions) beside JSON.parse and JSON.stringify of the same text, measured in
// the same run. Run with `npx vitest bench --run`.
import { bench, describe } from "vitest";
import { buildWorkspaceSnapshot, readWorkspaceSnapshot, serializeWorkspaceSnapshot } from "./snapshot";
import { newSession } from "./sessions";
import type { LayoutNode, WorkspaceTab } from "./model";

const project = "/work/project";

function makeWorkspace() {
  const sessions = Array.from({ length: 2000 }, (_, i) => ({
    ...newSession({ id: `s-${i}`, cwd: project, harness: i % 3 ? "claude" : "codex", model: "m" }),
    title: `Session ${i}`,
    providerSessionId: `p-${i}`,
    branch: "main",
  }));
  const tabs: WorkspaceTab[] = [];
  for (let t = 0; t < 100; t++) {
    // Each tab: two sessions and two editor panes of five files, in nested splits.
    const a = `s-${t * 2}`;
    const b = `s-${t * 2 + 1}`;
    const panes = [0, 1].map((p) => ({
      id: `pane-${t}-${p}`,
      files: Array.from({ length: 5 }, (_, f) => ({ id: `e-${t}-${p}-${f}`, path: `${project}/src/file${f}.ts`, cwd: project, preview: f === 4 || undefined })),
      activeFileId: `e-${t}-${p}-0`,
    }));
    const layout: LayoutNode = {
      type: "split",
      id: `split-${t}`,
      dir: "right",
      sizes: [0.5, 0.5],
      children: [
        { type: "split", id: `split-${t}-l`, dir: "down", sizes: [0.6, 0.4], children: [{ type: "leaf", id: a }, { type: "leaf", id: panes[0].id }] },
        { type: "split", id: `split-${t}-r`, dir: "down", sizes: [0.6, 0.4], children: [{ type: "leaf", id: b }, { type: "leaf", id: panes[1].id }] },
      ],
    };
    tabs.push({ kind: "session", id: `tab-${t}`, layout, focusedId: a, editorPanes: panes, terminalPanes: [] });
  }
  return { tabs, sessions };
}

function timeIt(run: () => void, rounds = 20): number {
  run();
  const start = performance.now();
  for (let i = 0; i < rounds; i++) run();
  return (performance.now() - start) / rounds;
}

describe("stored workspace", () => {
  const { tabs, sessions } = makeWorkspace();
  const snapshot = buildWorkspaceSnapshot(tabs, sessions, "tab-0", project);
  const text = serializeWorkspaceSnapshot(snapshot);
  const value = JSON.parse(text);
  const readMs = timeIt(() => readWorkspaceSnapshot(JSON.parse(text)));
  const parseMs = timeIt(() => JSON.parse(text));
  const writeMs = timeIt(() => serializeWorkspaceSnapshot(buildWorkspaceSnapshot(tabs, sessions, "tab-0", project)));
  const stringifyMs = timeIt(() => JSON.stringify(value));
  const report = (name: string, ours: number, peer: number, peerName: string) =>
    console.log(`${name}: ${ours.toFixed(2)} ms vs ${peerName} ${peer.toFixed(2)} ms = ${(ours / peer).toFixed(2)}x (target 3x) ${ours / peer <= 3 ? "OK" : "OVER"}`);
  console.log(`snapshot of ${tabs.length} tabs, 400 panes, ${sessions.length} sessions: ${(text.length / 1024).toFixed(0)} KiB`);
  report("JSON.parse + readWorkspaceSnapshot", readMs, parseMs, "JSON.parse");
  report("buildWorkspaceSnapshot + serializeWorkspaceSnapshot", writeMs, stringifyMs, "JSON.stringify");

  bench("readWorkspaceSnapshot", () => {
    readWorkspaceSnapshot(value);
  });
  bench("serializeWorkspaceSnapshot", () => {
    serializeWorkspaceSnapshot(snapshot);
  });
});
