// "{name} settings": General (look, name, projects, started sessions,
// conversation), Soul (the soul editor) and Memory (the memory view).

import { useState } from "react";
import { Dialog } from "../../files";
import { PixelMascot } from "../../mascots";
import { readProjectLists } from "../../projects";
import { Toggle } from "../../settings";
import {
  addOrvoProject,
  orvoDisplayName,
  orvoHasProject,
  orvoProfile,
  removeOrvoProject,
  updateOrvo,
  type OrvoEntry,
} from "../roster";
import { closeOrvoSettings, useOrvoFiles, useOrvoRoster, useOrvoSettingsOpen, type OrvoSettingsTab } from "../state";
import { MascotGrid, OrvoNameField } from "./OrvoLook";
import { CONVERSATION_GONE, orvoSessionHost, resetOrvoConversation } from "../session";
import { MemoryView } from "./MemoryView";
import { OrvoSessionRows } from "./OrvoSessionRows";
import { SoulEditor } from "./SoulEditor";

const TABS: { id: OrvoSettingsTab; label: string }[] = [
  { id: "general", label: "General" },
  { id: "soul", label: "Soul" },
  { id: "memory", label: "Memory" },
];

function ProjectsCard({ entry }: { entry: OrvoEntry }) {
  const [picking, setPicking] = useState(false);
  const profile = orvoProfile(entry);
  const known = readProjectLists("").all.map((p) => p.path).filter((p) => !orvoHasProject(entry, p));
  return (
    <div className="orvo-settings-block">
      <div className="orvo-settings-label">Projects</div>
      <div className="orvo-settings-hint">It can see every session, note and folder in these.</div>
      <ul className="orvo-project-list">
        {profile.projects.map((p) => (
          <li key={p.path} className="orvo-project-item" title={p.path}>
            <span>{p.name}</span>
            <button type="button" className="orvo-link-button" aria-label={`Remove ${p.name}`} onClick={() => removeOrvoProject(entry.id, p.path)}>
              Remove
            </button>
          </li>
        ))}
      </ul>
      {picking ? (
        <div className="orvo-project-picker" role="listbox" aria-label="Add project">
          {known.length === 0 && <div className="orvo-settings-hint">It already works on every project.</div>}
          {known.map((p) => (
            <button key={p} type="button" role="option" aria-selected={false} className="orvo-project-option" onClick={() => {
              addOrvoProject(entry.id, p);
              setPicking(false);
            }}>
              {p}
            </button>
          ))}
        </div>
      ) : (
        <button type="button" className="orvo-button" onClick={() => setPicking(true)}>
          Add project
        </button>
      )}
    </div>
  );
}

function ConversationBlock({ entry }: { entry: OrvoEntry }) {
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const name = orvoDisplayName(entry);
  const reset = async () => {
    setBusy(true);
    try {
      const host = orvoSessionHost();
      const chat = host && entry.sessionId ? await host.loadSession(entry.sessionId) : null;
      if (!host || !chat) throw new Error(CONVERSATION_GONE);
      await resetOrvoConversation(chat, host);
      setAsking(false);
      setError(null);
    } catch (e) {
      setError(`Could not reset the conversation. ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="orvo-settings-block">
      <div className="orvo-settings-label">Conversation</div>
      <div className="orvo-settings-row">
        <span>
          Reset conversation
          <span className="orvo-settings-hint"> Clear all messages and start fresh. Its soul, memory and habits stay.</span>
        </span>
        <button type="button" className="orvo-button" onClick={() => setAsking(true)}>
          Reset
        </button>
      </div>
      {asking && (
        <div className="orvo-confirm" role="alertdialog" aria-label={`Reset ${name}'s conversation?`}>
          <div className="orvo-settings-label">Reset {name}'s conversation?</div>
          <p>All messages in this Orvo's conversation will be deleted and any active reply will be stopped. This can't be undone.</p>
          <p>Its soul, memory and habits will be kept.</p>
          {error && <div className="orvo-memory-error">{error}</div>}
          <div className="orvo-confirm-buttons">
            <button type="button" className="orvo-button" onClick={() => setAsking(false)}>
              Cancel
            </button>
            <button type="button" className="orvo-button orvo-button-primary" disabled={busy} onClick={() => void reset()}>
              {busy ? "Resetting…" : "Reset conversation"}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function GeneralSection({ entry }: { entry: OrvoEntry }) {
  const [look, setLook] = useState(false);
  const shown = entry.showStartedSessionsInSidebar ?? false;
  return (
    <div className="orvo-settings-section">
      <div className="orvo-settings-identity">
        <button type="button" className="orvo-look-button" aria-label="Change mascot and color" title="Change mascot and color" onClick={() => setLook((v) => !v)}>
          <PixelMascot name={orvoProfile(entry).mascot} color={entry.color} />
        </button>
        <OrvoNameField entry={entry} />
      </div>
      {look && <MascotGrid entry={entry} />}
      <OrvoSessionRows entry={entry} />
      <ProjectsCard entry={entry} />
      <div className="orvo-settings-block">
        <div className="orvo-settings-label">Sessions it starts</div>
        <div className="orvo-settings-row">
          <span>Show sessions in sidebar</span>
          <Toggle label="Show sessions in sidebar" checked={shown} onChange={(v) => updateOrvo(entry.id, (e) => ({ ...e, showStartedSessionsInSidebar: v }))} />
        </div>
        {shown && (
          <div className="orvo-settings-row">
            <span>Group in a folder</span>
            <Toggle label="Group in a folder" checked={entry.useSidebarFolders === true} onChange={(v) => updateOrvo(entry.id, (e) => {
              const next = { ...e, useSidebarFolders: v || undefined };
              if (!v) delete next.useSidebarFolders;
              return next;
            })} />
          </div>
        )}
      </div>
      <ConversationBlock entry={entry} />
    </div>
  );
}

export function OrvoSettingsDialog({ entry, initialTab, onClose }: { entry: OrvoEntry; initialTab: OrvoSettingsTab; onClose(): void }) {
  const [tab, setTab] = useState<OrvoSettingsTab>(initialTab);
  const { files, reload } = useOrvoFiles(entry.id);
  const name = orvoDisplayName(entry);
  return (
    <Dialog title={`${name} settings`} size="lg" onClose={onClose}>
      <div className="orvo-settings">
        <nav className="orvo-settings-nav" role="tablist" aria-label={`${name} settings`}>
          {TABS.map((t) => (
            <button key={t.id} type="button" role="tab" aria-selected={tab === t.id} className="orvo-settings-tab" onClick={() => setTab(t.id)}>
              {t.label}
            </button>
          ))}
        </nav>
        <div className="orvo-settings-body" role="tabpanel">
          {tab === "general" && <GeneralSection entry={entry} />}
          {tab === "soul" && (files ? <SoulEditor entry={entry} files={files} onSaved={reload} /> : <div className="orvo-settings-hint">Loading…</div>)}
          {tab === "memory" && (files ? <MemoryView entry={entry} files={files} /> : <div className="orvo-settings-hint">Loading…</div>)}
        </div>
      </div>
    </Dialog>
  );
}

/** Shows the settings dialog of the orvo it was opened for. */
export function OrvoSettingsHost() {
  const open = useOrvoSettingsOpen();
  const roster = useOrvoRoster();
  const entry = open ? roster.find((e) => e.id === open.id) : undefined;
  if (!open || !entry) return null;
  return <OrvoSettingsDialog key={entry.id} entry={entry} initialTab={open.tab} onClose={closeOrvoSettings} />;
}
