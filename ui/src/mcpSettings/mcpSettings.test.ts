// The MCP section's state over the fake bridge: switching, reloads, removal,
// the filter and the add dialog.
import { resetHarnessClientForTests } from "../harness/client";
import { flush, useFakeBridge } from "../harness/testing/fakeBridge";
import { clearMcpServerCache } from "../mcp";
import { claudeDeniedServers } from "../adapters/claude/claudeDeniedServers";
import { createMcpSection, filterCounts, shownRows } from "./state";

const bridge = useFakeBridge(resetHarnessClientForTests);
const entry = (provider: string, name: string, enabled = true, over: Record<string, unknown> = {}) => ({
  provider, name, scope: "user", configPath: `/h/${provider}/${name}.json`, transport: "stdio", enabled, ...over,
});

async function loaded(rows: unknown[]) {
  clearMcpServerCache();
  bridge().handle("mcp_discover", () => rows);
  bridge().handle("claude_mcp_list", () => "");
  const section = createMcpSection("/p");
  section.setFolder("/p");
  await flush();
  return section;
}

describe("MCP settings section", () => {
  it("a failed switch puts the switch back and shows the text under that row only", async () => {
    const section = await loaded([entry("codex", "a", false), entry("codex", "b", true)]);
    let fail: (e: Error) => void = () => undefined;
    bridge().handle("mcp_set_enabled", () => new Promise((_, reject) => (fail = reject)));
    const switching = section.toggle(section.get().rows[0], true);
    await flush();
    expect(shownRows(section.get()).map((r) => [r.row.name, r.enabled, r.pending])).toEqual([["a", true, true], ["b", true, false]]);
    fail(new Error("Configuration is read-only; make it writable before toggling"));
    await switching;
    expect(shownRows(section.get()).map((r) => [r.row.name, r.enabled, r.pending, r.error])).toEqual([
      ["a", false, false, "Configuration is read-only; make it writable before toggling"],
      ["b", true, false, ""],
    ]);
    section.dispose();
  });

  it("a successful switch clears the MCP and denied-server caches and reloads quietly", async () => {
    let rows = [entry("claude", "u", false)];
    const section = await loaded(rows);
    bridge().handle("mcp_discover", () => rows);
    await claudeDeniedServers("/p");
    const before = bridge().commands("mcp_discover").length;
    const seenLoading: boolean[] = [];
    section.subscribe(() => seenLoading.push(section.get().loading));
    bridge().handle("mcp_set_enabled", (args) => {
      rows = [entry("claude", "u", args.enabled as boolean)];
      return null;
    });
    await section.toggle(section.get().rows[0], true);
    await flush();
    expect(bridge().commands("mcp_set_enabled")[0].args).toEqual({ cwd: "/p", provider: "claude", scope: "user", configPath: "/h/claude/u.json", name: "u", enabled: true });
    expect(seenLoading.every((l) => !l)).toBe(true);
    expect(shownRows(section.get()).map((r) => [r.row.enabled, r.pending])).toEqual([[true, false]]);
    expect(section.get().switching).toEqual({});
    await claudeDeniedServers("/p");
    expect(bridge().commands("mcp_discover").length).toBe(before + 2);
    section.dispose();
  });

  it("two quick reloads show only the later one's result", async () => {
    const section = await loaded([entry("cursor", "old")]);
    const answers: ((rows: unknown[]) => void)[] = [];
    bridge().handle("mcp_discover", () => new Promise((resolve) => answers.push(resolve)));
    const first = section.reload(true);
    const second = section.reload(true);
    await flush();
    answers[1]?.([entry("cursor", "later")]);
    answers[0]?.([entry("cursor", "earlier")]);
    await Promise.all([first, second]);
    expect(section.get().rows.map((r) => r.name)).toEqual(["later"]);
    section.dispose();
  });

  it("removal asks first and passes a null config path for a CLI-only row", async () => {
    const section = await loaded([]);
    bridge().handle("claude_mcp_list", () => "cli-only: npx thing - ✓ Connected");
    await section.reload(true);
    await flush();
    const row = section.get().rows[0];
    expect(row).toMatchObject({ provider: "claude", name: "cli-only", scope: "local", configPath: "" });
    const asked: unknown[] = [];
    let answer = false;
    bridge().handle("plugin:dialog|message", (args) => {
      asked.push(args);
      return answer ? "Remove" : "Cancel";
    });
    bridge().handle("claude_mcp_remove", () => null);
    section.setRemovalScope(row, "user");
    await section.remove(row);
    expect(bridge().commands("claude_mcp_remove")).toHaveLength(0);
    answer = true;
    await section.remove(row);
    expect(asked[0]).toMatchObject({ message: "Remove cli-only from user scope?", title: "Remove MCP server" });
    expect(bridge().commands("claude_mcp_remove")[0].args).toEqual({ cwd: "/p", name: "cli-only", scope: "user", configPath: null });
    section.dispose();
  });

  it("filters by provider with counts and falls back to All", async () => {
    const section = await loaded([entry("codex", "a"), entry("codex", "b"), entry("cursor", "c")]);
    expect(filterCounts(section.get().rows, false)).toEqual([{ id: "all", count: 3 }, { id: "codex", count: 2 }, { id: "cursor", count: 1 }]);
    expect(filterCounts(section.get().rows, true).map((f) => f.id)).toEqual(["all", "claude", "claude_desktop", "codex", "cursor", "opencode", "antigravity-cli"]);
    section.setShowAll(true);
    section.setFilter("opencode");
    expect(shownRows(section.get())).toEqual([]);
    section.setShowAll(false);
    expect(section.get().filter).toBe("all");
    section.dispose();
  });

  it("the add dialog checks the JSON, stays open on a failure and closes after an add", async () => {
    const section = await loaded([]);
    section.setFilter("all");
    section.openAdd();
    expect(section.get().add).toMatchObject({ provider: "claude", scope: "local" });
    section.editAdd({ provider: "cursor" });
    expect(section.get().add?.scope).toBe("project");
    section.editAdd({ config: "[1]" });
    await section.submitAdd();
    expect(section.get().add?.error).toBe("Configuration must be a JSON object");
    bridge().handle("mcp_add", () => Promise.reject(new Error("x is already configured in this file")));
    section.editAdd({ config: '{"command":"npx"}', name: " x " });
    await section.submitAdd();
    expect(section.get().add).toMatchObject({ error: "x is already configured in this file", adding: false });
    expect(bridge().commands("mcp_add")[0].args).toEqual({ cwd: "/p", provider: "cursor", scope: "project", name: "x", config: '{"command":"npx"}' });
    bridge().handle("mcp_add", () => null);
    await section.submitAdd();
    expect(section.get().add).toBeNull();
    section.dispose();
  });
});
