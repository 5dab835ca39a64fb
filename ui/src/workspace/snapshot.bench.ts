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
  // Autosave rebuilds after every change: all but the changed session and tab keep their objects.
  let round = 0;
  const writeMs = timeIt(() => {
    const i = round++ % sessions.length;
    const changed = sessions.map((s, k) => (k === i ? { ...s, title: `Renamed ${round}` } : s));
    const changedTabs = tabs.map((t, k) => (k === i % tabs.length ? { ...t, focusedId: t.focusedId } : t));
    serializeWorkspaceSnapshot(buildWorkspaceSnapshot(changedTabs, changed, "tab-0", project));
  });
  // A first build, with no object seen before.
  const fresh = Array.from({ length: 6 }, () => ({ tabs: tabs.map((t) => ({ ...t })), sessions: sessions.map((s) => ({ ...s })) }));
  let cold = 0;
  const coldMs = timeIt(() => {
    const w = fresh[cold++ % fresh.length];
    serializeWorkspaceSnapshot(buildWorkspaceSnapshot(w.tabs, w.sessions, "tab-0", project));
  }, 5);
  const stringifyMs = timeIt(() => JSON.stringify(value));
  const report = (name: string, ours: number, peer: number, peerName: string) =>
    console.log(`${name}: ${ours.toFixed(2)} ms vs ${peerName} ${peer.toFixed(2)} ms = ${(ours / peer).toFixed(2)}x (target 3x) ${ours / peer <= 3 ? "OK" : "OVER"}`);
  console.log(`snapshot of ${tabs.length} tabs, 400 panes, ${sessions.length} sessions: ${(text.length / 1024).toFixed(0)} KiB`);
  report("JSON.parse + readWorkspaceSnapshot", readMs, parseMs, "JSON.parse");
  report("buildWorkspaceSnapshot + serializeWorkspaceSnapshot after one change", writeMs, stringifyMs, "JSON.stringify");
  console.log(`  (a first build of objects never stored before: ${coldMs.toFixed(2)} ms = ${(coldMs / stringifyMs).toFixed(2)}x JSON.stringify)`);

  bench("readWorkspaceSnapshot", () => {
    readWorkspaceSnapshot(value);
  });
  bench("serializeWorkspaceSnapshot", () => {
    serializeWorkspaceSnapshot(snapshot);
  });
});
