// "Add MCP server": a pasted server configuration, the tool and the scope it
// goes to, and the server's name.

import { useId, useRef } from "react";
import { createPortal } from "react-dom";
import { ControlError, Select } from "../../settings";
import { ProviderMark } from "../../usage";
import { providerLabel } from "../../mcp";
import { MCP_PROVIDERS, scopesOf, type AddDialogState, type McpSection } from "../state";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";

const capitalised = (s: string) => s.slice(0, 1).toUpperCase() + s.slice(1);
const PLACEHOLDER = '{"mcpServers":{"my-server":{"command":"npx","args":["-y","example-mcp"]}}}';

export function AddMcpServerDialog({ state, section }: { state: AddDialogState; section: McpSection }) {
  const id = useId();
  // Escape closes the dialog only, not the settings behind it.
  const backdrop = useRef<HTMLDivElement>(null);
  useEscapeLayer(backdrop, () => {
    if (!state.adding) section.closeAdd();
  });
  const namePattern = state.provider === "opencode" ? undefined : "[A-Za-z0-9_-]*";
  // Over the whole window, outside the settings column's layout.
  return createPortal(
    <div ref={backdrop} className="mcp-dialog-backdrop" onClick={() => !state.adding && section.closeAdd()}>
      <form
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={`${id}-description`}
        className="mcp-dialog"
        onClick={(e) => e.stopPropagation()}
        onSubmit={(e) => {
          e.preventDefault();
          void section.submitAdd();
        }}
      >
        <h2 id={`${id}-title`}>Add MCP server</h2>
        <p id={`${id}-description`} className="mcp-note">Paste a server configuration and choose where to add it.</p>
        <div className="mcp-dialog-choices">
          <label>
            <span>Provider</span>
            <Select
              label="Provider"
              value={state.provider}
              options={MCP_PROVIDERS.map((p) => ({ value: p.id, label: providerLabel(p.id), icon: <ProviderMark harness={p.id === "claude_desktop" ? "claude" : p.id} /> }))}
              onChange={(provider) => section.editAdd({ provider })}
              width="11rem"
            />
          </label>
          <label>
            <span>Scope</span>
            <Select label="Scope" value={state.scope} options={scopesOf(state.provider).map((s) => ({ value: s, label: capitalised(s) }))} onChange={(scope) => section.editAdd({ scope })} width="8rem" />
          </label>
        </div>
        <label className="mcp-dialog-field">
          <span>
            Name <span className="mcp-note">(optional for an mcpServers block)</span>
          </span>
          <input value={state.name} placeholder="my-server" pattern={namePattern} onChange={(e) => section.editAdd({ name: e.target.value })} />
        </label>
        <label className="mcp-dialog-field">
          <span>JSON configuration</span>
          <textarea required rows={7} spellCheck={false} value={state.config} placeholder={PLACEHOLDER} onChange={(e) => section.editAdd({ config: e.target.value })} />
        </label>
        <p className="mcp-note">Paste one entry from an mcpServers block, or a single server object with a name above.</p>
        <ControlError text={state.error} />
        <div className="mcp-dialog-buttons">
          <button type="button" className="settings-button" disabled={state.adding} onClick={() => section.closeAdd()}>
            Cancel
          </button>
          <button type="submit" className="settings-button" data-primary disabled={state.adding}>
            {state.adding ? "Adding…" : "Add server"}
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
