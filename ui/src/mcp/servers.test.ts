// Discovery over the fake bridge, the picker's availability and the tags of a message.
import { resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge } from "../harness/testing/fakeBridge";
import { claudeStatuses, clearMcpServerCache, insertTagToken, loadMcpServers, mcpChoices, subscribeMcpServers, tagFor, tagsInText, type McpServerRow } from "./servers";

const bridge = useFakeBridge(resetHarnessClientForTests);
const row = (name: string, provider: string, over: Partial<McpServerRow> = {}): McpServerRow => ({ provider, name, scope: "user", configPath: `/c/${provider}.json`, transport: "stdio", enabled: true, status: "Configured", ...over });

describe("MCP servers", () => {
  it("discovers once per folder and adds Claude's own states and servers", async () => {
    clearMcpServerCache();
    bridge().handle("mcp_discover", () => [
      { provider: "claude", name: "docs", scope: "project", configPath: "/p/.mcp.json", transport: "stdio", enabled: true },
      { provider: "codex", name: "db", scope: "user", configPath: "/h/.codex/config.toml", transport: "stdio", enabled: false },
    ]);
    bridge().handle("claude_mcp_list", () => "Checking MCP server health...\n\ndocs: npx docs-server - ✓ Connected\nlinear: https://mcp.linear.app/sse (SSE) - ⚠ Needs authentication\n");
    const seen: string[][] = [];
    subscribeMcpServers("/p", (s) => seen.push(s.servers.map((r) => `${r.provider}:${r.name}:${r.status}`)));
    const [a, b] = await Promise.all([loadMcpServers("/p"), loadMcpServers("/p")]);
    expect(a).toEqual(b);
    expect(bridge().commands("mcp_discover")).toHaveLength(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(seen.at(-1)).toEqual(["claude:docs:✓ Connected", "codex:db:Disabled", "claude:linear:⚠ Needs authentication"]);
    expect(claudeStatuses("x: y — Failed to connect").get("x")).toBe("Failed to connect");
  });

  it("offers the servers of the session's tool, available first, others dimmed with the reason", () => {
    const rows = [
      row("zeta", "claude"),
      row("auth", "claude", { status: "Needs authentication" }),
      row("down", "claude", { status: "✗ Failed to connect" }),
      row("off", "claude", { enabled: false, status: "Disabled" }),
      row("alpha", "codex"),
      row("beta", "claude"),
    ];
    const got = mcpChoices(rows, "", "claude").map((c) => [c.row.name, c.availability, c.detail]);
    expect(got).toEqual([
      ["beta", "available", "Configured for this provider"],
      ["zeta", "available", "Configured for this provider"],
      ["auth", "authentication", "Configured for this provider"],
      ["alpha", "unavailable", "Different provider"],
      ["down", "unavailable", "Connection unavailable"],
      ["off", "unavailable", "Disabled in provider configuration"],
    ]);
    expect(mcpChoices(rows, "CODEX", "claude").map((c) => c.row.name)).toEqual(["alpha"]);
  });

  it("names a picked server by the first free token and finds tags only as words", () => {
    const docs = row("docs", "claude");
    const first = tagFor([], docs);
    expect(first).toMatchObject({ isNew: true, tag: { token: "@mcp/docs" } });
    expect(tagFor([first.tag], docs)).toEqual({ tag: first.tag, isNew: false });
    const other = row("docs", "codex");
    const second = tagFor([first.tag], other).tag;
    expect(second.token).toBe("@mcp/codex/docs");
    const third = tagFor([first.tag, second, { server: row("docs", "cursor"), token: "@mcp/cursor/docs" }, { server: row("x", "y"), token: "@mcp/cursor/user/docs" }], row("docs", "cursor", { configPath: "/other" })).tag;
    expect(third.token).toBe("@mcp/cursor/user/docs-2");
    const tags = [first.tag, second];
    expect(tagsInText("use (@mcp/docs), not @mcp/docsy", tags)).toEqual([first.tag]);
    expect(tagsInText("@mcp/codex/docs and x@mcp/docs", tags)).toEqual([second]);
    expect(insertTagToken("ask me", 3, "@mcp/docs")).toEqual({ text: "ask @mcp/docs me", caret: 13 });
    expect(insertTagToken("", 0, "@mcp/docs")).toEqual({ text: "@mcp/docs ", caret: 10 });
  });
});
