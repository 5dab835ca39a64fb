// The "MCP" settings section: the servers configured for a chosen project
// across the agent tools, with a switch per server, sign-in, removal, a link
// to the file, and the add dialog.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { ControlError, SecondaryButton, SectionCard, Select, Toggle, type SettingsPageProps } from "../../settings";
import { ProviderMark } from "../../usage";
import { Plus, RefreshCw } from "../../lib/icons";
import { projectName } from "../../lib/paths";
import { providerLabel, type McpServerRow } from "../../mcp";
import { canSwitch, createMcpSection, filterCounts, offersSignIn, rowKey, shownRows, type McpSection } from "../state";
import { AddMcpServerDialog } from "./AddMcpServerDialog";
import "../mcpSettings.css";

const FOOTER = [
  "Claude Code status comes from its CLI. Other providers show configured entries. Sign in opens your browser when supported.",
  "Claude Code enablement applies to a server name across its config rows for this project. Codex, OpenCode and Antigravity CLI switches affect only the listed config file. Changes take effect in new chats or after the provider reloads. For Antigravity CLI, start a new chat or Stop and resume to reload its configuration.",
];

const shortPath = (path: string) => (path.length > 56 ? `…${path.slice(-55)}` : path);
const markOf = (provider: string) => (provider === "claude_desktop" ? "claude" : provider);

function switchLabel(row: McpServerRow, on: boolean): string {
  const details = [providerLabel(row.provider), row.scope, ...(row.configPath ? [row.configPath] : [])].join(", ");
  return `${on ? "Disable" : "Enable"} ${row.name} (${details})`;
}

export function McpConnectionsSection({ host }: SettingsPageProps) {
  const [folder, setFolder] = useState(host.cwd);
  useEffect(() => setFolder(host.cwd), [host.cwd]);
  const section = useMemo<McpSection>(() => createMcpSection(folder), []); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => () => section.dispose(), [section]);
  useEffect(() => section.setFolder(folder), [section, folder]);
  const s = useSyncExternalStore(section.subscribe, section.get);
  const filters = filterCounts(s.rows, s.showAll);
  const rows = shownRows(s);
  const working = s.busy !== null;
  const projects = [...new Set([host.cwd, ...host.recents, folder].filter(Boolean))];

  return (
    <SectionCard
      id="mcp-servers"
      title="MCP connections"
      description="Configured servers for the selected project and your provider accounts. Claude Code's own servers stay off until you switch them on for a project; an open chat picks the change up on its next message."
      action={
        <div className="mcp-actions">
          <Select label="Project" value={folder} options={projects.map((p) => ({ value: p, label: projectName(p) || p, title: p }))} onChange={setFolder} width="12rem" />
          <SecondaryButton onClick={() => void section.reload(true)} disabled={s.loading || working} icon={<RefreshCw size={14} />}>
            Refresh
          </SecondaryButton>
          <SecondaryButton onClick={() => section.setShowAll(!s.showAll)} title={s.showAll ? "Showing all providers" : "Showing available providers"}>
            {s.showAll ? "Show available providers" : "Show all providers"}
          </SecondaryButton>
          <button type="button" className="settings-button mcp-icon-button" aria-label="Add MCP server" title="Add MCP server" onClick={() => section.openAdd()}>
            <Plus size={14} />
          </button>
        </div>
      }
    >
      <div className="mcp-filters" role="group" aria-label="Filter MCP servers by provider">
        {filters.map((f) => (
          <button key={f.id} type="button" className="mcp-filter" aria-pressed={s.filter === f.id} onClick={() => section.setFilter(f.id)}>
            {f.id === "all" ? "All" : providerLabel(f.id)} <span className="mcp-count">{f.count}</span>
          </button>
        ))}
      </div>
      <ControlError text={s.error} />
      {s.claudeError && (s.filter === "all" || s.filter === "claude") ? <ControlError text={`Claude connection status unavailable: ${s.claudeError}`} /> : null}
      {s.loading ? (
        <div className="mcp-note">Checking servers…</div>
      ) : rows.length === 0 ? (
        <div className="mcp-note">No MCP servers configured for this provider.</div>
      ) : (
        <ul className="mcp-rows">
          {rows.map(({ row, enabled, pending, error }) => {
            const key = rowKey(row);
            const switchable = canSwitch(row);
            const busy = s.busy === key;
            return (
              <li key={key} className="mcp-row" data-mcp-row={row.name} {...(switchable ? { "data-mcp-enabled": String(enabled) } : {})}>
                <ProviderMark harness={markOf(row.provider)} size={18} />
                <div className="mcp-row-text">
                  <div className="mcp-row-name" data-off={(switchable && !enabled) || undefined}>{row.name}</div>
                  <div className="mcp-row-line">{[providerLabel(row.provider), row.scope, row.transport || "MCP", row.status].join(" · ")}</div>
                  {row.configPath ? <div className="mcp-row-path" title={row.configPath}>{shortPath(row.configPath)}</div> : null}
                  <ControlError text={error} />
                </div>
                <div className="mcp-row-controls">
                  {switchable ? (
                    <>
                      <span className="mcp-state">{pending ? "Saving…" : enabled ? "On" : "Off"}</span>
                      <Toggle label={switchLabel(row, enabled)} checked={enabled} disabled={pending || busy} onChange={(v) => void section.toggle(row, v)} />
                    </>
                  ) : (
                    <span className="mcp-note">
                      {row.configPath ? `Enable control unavailable for ${providerLabel(row.provider)}.` : "Enable control unavailable because no local config path was found."}
                    </span>
                  )}
                  {offersSignIn(row) ? (
                    <SecondaryButton onClick={() => void section.signIn(row)} disabled={working}>
                      Sign in
                    </SecondaryButton>
                  ) : null}
                  {row.provider === "claude" ? (
                    <>
                      {!row.configPath ? (
                        <Select
                          label={`Scope to remove ${row.name} from`}
                          value={s.removalScopes[key] ?? "local"}
                          options={[{ value: "local", label: "Local" }, { value: "project", label: "Project" }, { value: "user", label: "User" }]}
                          onChange={(v) => section.setRemovalScope(row, v)}
                          width="6rem"
                        />
                      ) : null}
                      <SecondaryButton onClick={() => void section.remove(row)} disabled={working} danger>
                        Remove
                      </SecondaryButton>
                    </>
                  ) : (
                    <SecondaryButton onClick={() => void section.showConfig(row)} disabled={!row.configPath}>
                      Show config
                    </SecondaryButton>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}
      <div className="mcp-footer">
        {FOOTER.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </div>
      {s.add ? <AddMcpServerDialog state={s.add} section={section} /> : null}
    </SectionCard>
  );
}
