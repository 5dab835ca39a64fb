// The small dialogs that open above the composer for a command that needs a
// choice: the session folder of "/add-to-folder", the MCP server of "/mcp"
// and the new skill of the command picker. Each has its own field with the
// focus; Escape or "Cancel" gives the focus back to the composer.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Folder, FolderPlus, X } from "../lib/icons";
import { isProjectFolder } from "../lib/paths";
import { cachedMcpServers, loadMcpServers, mcpChoices, providerLabel, subscribeMcpServers, type McpChoice, type McpServerRow, type McpSnapshot } from "../mcp";
import type { SessionFolder } from "../sidebar";
import { FIRST_FOLDER_TEXT, folderRows, type FolderChoice } from "./folderChoice";
import { BAD_SKILL_NAME, isValidSkillName, slugifySkillName, type SkillScope } from "./newSkill";
import { PickerRows } from "./TokenPicker";

/** Up/Down move among the rows that can be chosen (wrapping), Enter chooses, Escape dismisses. */
function listKeys(e: KeyboardEvent, count: number, active: number, setActive: (i: number) => void, choose: () => void, dismiss: () => void, can: (i: number) => boolean = () => true) {
  if (e.key === "ArrowDown" || e.key === "ArrowUp") {
    e.preventDefault();
    const step = e.key === "ArrowDown" ? 1 : -1;
    for (let n = 1; n <= count; n++) {
      const i = (((active + step * n) % count) + count) % count;
      if (can(i)) return setActive(i);
    }
  } else if (e.key === "Enter" && !e.shiftKey) {
    e.preventDefault();
    choose();
  } else if (e.key === "Escape") {
    e.preventDefault();
    e.stopPropagation();
    dismiss();
  }
}

function Dialog({ label, data, children, onDismiss, closeLabel }: { label: string; data: string; children: ReactNode; onDismiss(): void; closeLabel?: string }) {
  const box = useRef<HTMLDivElement>(null);
  // A press outside dismisses it.
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onDismiss();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [onDismiss]);
  return (
    <div ref={box} className="composer-picker composer-dialog" role="dialog" aria-label={label} {...{ [`data-${data}`]: "" }}>
      <div className="composer-dialog-head">
        <span>{label}</span>
        {closeLabel && (
          <button type="button" className="composer-dialog-close" aria-label={closeLabel} title="Back to the conversation (Esc)" onClick={onDismiss}>
            <X size={11} />
          </button>
        )}
      </div>
      {children}
    </div>
  );
}

/** The dialog's search field, which takes the focus when it opens. */
function SearchField({ label, placeholder, value, onChange, onKeyDown }: { label: string; placeholder: string; value: string; onChange(v: string): void; onKeyDown(e: KeyboardEvent): void }) {
  return <input className="composer-dialog-input" aria-label={label} placeholder={placeholder} autoFocus value={value} onChange={(e) => onChange(e.target.value)} onKeyDown={onKeyDown} />;
}

// ---- session folder ---------------------------------------------------------

export function FolderPicker({ folders, onChoose, onDismiss }: { folders: readonly SessionFolder[]; onChoose(choice: FolderChoice): void; onDismiss(): void }) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const rows = useMemo(() => folderRows(folders, query), [folders, query]);
  useEffect(() => setActive(0), [query]);
  const choose = (i: number) => {
    const row = rows[i];
    if (!row) return;
    onChoose(row.kind === "existing" ? { kind: "existing", folderId: row.folder.id } : { kind: "new", name: row.name });
  };
  return (
    <Dialog label="Choose a session folder" data="folder-picker" onDismiss={onDismiss}>
      <SearchField label="Session folder" placeholder="Choose or name a session folder…" value={query} onChange={setQuery} onKeyDown={(e) => listKeys(e, rows.length, active, setActive, () => choose(active), onDismiss)} />
      <PickerRows
        label="Session folders"
        empty={!folders.length && !query.trim() ? FIRST_FOLDER_TEXT : ""}
        count={rows.length}
        active={active}
        onHover={setActive}
        onChoose={choose}
        rowKey={(i) => {
          const row = rows[i];
          return row.kind === "existing" ? row.folder.id : `new:${row.name}`;
        }}
        row={(i) => {
          const row = rows[i];
          if (row.kind === "new")
            return (
              <>
                <span className="composer-picker-icon">
                  <FolderPlus size={12} />
                </span>
                <span className="composer-picker-name" data-folder-new={row.name}>{`Create “${row.name}”`}</span>
              </>
            );
          return (
            <>
              <span className="composer-picker-icon">
                <Folder size={12} />
              </span>
              <span className="composer-picker-name" data-folder={row.folder.name}>
                {row.folder.name}
              </span>
              <span className="composer-picker-detail">{row.folder.sessionIds.length}</span>
            </>
          );
        }}
      />
      <div className="composer-dialog-foot">
        <button type="button" onClick={onDismiss}>
          Cancel
        </button>
      </div>
    </Dialog>
  );
}

// ---- MCP server ---------------------------------------------------------------

function useMcpSnapshot(folder: string, harness: string): McpSnapshot | null {
  const [snapshot, setSnapshot] = useState<McpSnapshot | null>(() => cachedMcpServers(folder) ?? null);
  useEffect(() => {
    let live = true;
    const off = subscribeMcpServers(folder, (s) => live && setSnapshot(s));
    void loadMcpServers(folder, false, { claudeHealth: harness === "claude" }).then((s) => live && setSnapshot((cur) => cur ?? s));
    return () => {
      live = false;
      off();
    };
  }, [folder, harness]);
  return snapshot;
}

export function McpPicker({ folder, harness, onPick, onManage, onDismiss }: { folder: string; harness: string; onPick(server: McpServerRow): void; onManage(): void; onDismiss(): void }) {
  const snapshot = useMcpSnapshot(folder, harness);
  const [search, setSearch] = useState("");
  const choices: McpChoice[] = useMemo(() => mcpChoices(snapshot?.servers ?? [], search, harness), [snapshot, search, harness]);
  const can = (i: number) => choices[i]?.availability !== "unavailable";
  const firstAvailable = Math.max(0, choices.findIndex((c) => c.availability !== "unavailable"));
  const [active, setActive] = useState(firstAvailable);
  useEffect(() => setActive(firstAvailable), [firstAvailable, search, snapshot]);
  const pick = (i: number) => can(i) && choices[i] && onPick(choices[i].row);
  const empty = !snapshot ? "Checking MCP servers…" : snapshot.error || (search.trim() ? "No matching MCP servers" : "No MCP servers found");
  return (
    <Dialog label="Choose an MCP server" data="mcp-picker" onDismiss={onDismiss} closeLabel="Close MCP picker">
      <SearchField label="Search MCP servers" placeholder="Search MCP servers…" value={search} onChange={setSearch} onKeyDown={(e) => listKeys(e, choices.length, active, setActive, () => pick(active), onDismiss, can)} />
      <div className="composer-mcp-list">
        <PickerRows
          label="MCP servers"
          empty={empty}
          count={snapshot?.error ? 0 : choices.length}
          active={active}
          onHover={setActive}
          onChoose={pick}
          disabled={(i) => !can(i)}
          rowKey={(i) => {
            const r = choices[i].row;
            return [r.provider, r.scope, r.configPath, r.name].join(":");
          }}
          row={(i) => {
            const c = choices[i];
            return (
              <>
                <span className="composer-picker-name" data-mcp-server={c.row.name}>
                  {c.row.name}
                </span>
                <span className="composer-picker-detail">{`${providerLabel(c.row.provider)} · ${c.row.scope}`}</span>
                <span className="composer-mcp-state" data-availability={c.availability}>
                  {c.availability === "available" ? "Available" : c.availability === "authentication" ? "Needs authentication" : c.detail}
                </span>
              </>
            );
          }}
        />
      </div>
      <div className="composer-dialog-foot">
        <button type="button" onClick={onManage}>
          Manage MCP Servers…
        </button>
      </div>
    </Dialog>
  );
}

// ---- new skill ------------------------------------------------------------------

export function NewSkillForm({ query, cwd, onCreate, onDismiss }: { query: string; cwd: string; onCreate(name: string, scope: SkillScope): Promise<void>; onDismiss(): void }) {
  const project = isProjectFolder(cwd);
  const [name, setName] = useState(() => slugifySkillName(query));
  const [scope, setScope] = useState<SkillScope>(project ? "project" : "user");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.select(), []);
  const slug = slugifySkillName(name);
  const valid = isValidSkillName(slug);
  const create = async () => {
    if (busy) return;
    if (!valid) return setError(BAD_SKILL_NAME);
    setBusy(true);
    setError("");
    try {
      await onCreate(slug, project ? scope : "user");
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      setBusy(false);
    }
  };
  return (
    <Dialog label="New skill" data="new-skill" onDismiss={onDismiss}>
      <div className="composer-dialog-body">
        <p className="composer-dialog-note">Writes a starter SKILL.md you can edit.</p>
        <input
          ref={input}
          className="composer-dialog-input"
          aria-label="Skill name"
          placeholder="skill-name"
          autoFocus
          value={name}
          disabled={busy}
          onChange={(e) => {
            setName(e.target.value);
            setError("");
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void create();
            } else if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              onDismiss();
            }
          }}
        />
        <div className="composer-dialog-choices" role="radiogroup" aria-label="Skill scope">
          <button type="button" role="radio" aria-checked={scope === "project"} disabled={!project || busy} onClick={() => setScope("project")}>
            Project <span>.agents/skills</span>
          </button>
          <button type="button" role="radio" aria-checked={scope === "user" || !project} disabled={busy} onClick={() => setScope("user")}>
            Personal <span>~/.agents/skills</span>
          </button>
        </div>
        {name.trim() && !valid && !error && <p className="composer-dialog-hint">Use lowercase letters, numbers, and hyphens.</p>}
        {error && (
          <p className="composer-dialog-error" role="alert">
            {error}
          </p>
        )}
      </div>
      <div className="composer-dialog-foot">
        <button type="button" onClick={onDismiss}>
          Cancel
        </button>
        <button type="button" data-new-skill-create disabled={busy} onClick={() => void create()}>
          {busy ? "Creating…" : "Create"}
        </button>
      </div>
    </Dialog>
  );
}
