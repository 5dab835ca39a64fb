// The settings navigation shown in the sidebar while settings are open: one
// block per group with a button per section, and "Back" at the bottom.

import { Archive, ArrowLeft, Bot, FolderTree, Ghost, Globe, Image, Inbox, Internet, Keyboard, MessageSquare, Palette, Quote, SlidersHorizontal, Sparkles, Wrench, type IconComponent } from "../../lib/icons";
import { groupedSections, type SettingsIconName } from "../sections";
import "../settings.css";

const ICONS: Record<SettingsIconName, IconComponent> = {
  SlidersHorizontal, Internet, Palette, Keyboard, MessageSquare, Bot, Wrench, Globe, Sparkles, Quote, Ghost, Inbox, Archive, Image, FolderTree,
};

export function SettingsNavigation({ section, onSelect, onClose }: { section: string; onSelect(section: string): void; onClose(): void }) {
  return (
    <nav className="settings-nav" aria-label="Settings" data-settings-nav>
      <div className="settings-nav-scroll">
        {groupedSections().map((group) => (
          <div key={group.id} className="settings-nav-group">
            <div className="settings-nav-heading">{group.label}</div>
            {group.sections.map((s) => {
              const Icon = ICONS[s.icon];
              const current = s.id === section;
              return (
                <button
                  key={s.id}
                  type="button"
                  className="settings-nav-item"
                  aria-current={current ? "page" : undefined}
                  data-settings-section={s.id}
                  onClick={() => onSelect(s.id)}
                >
                  <Icon size={14} aria-hidden />
                  <span>{s.label}</span>
                </button>
              );
            })}
          </div>
        ))}
      </div>
      <button type="button" className="settings-nav-item settings-nav-back" onClick={onClose}>
        <ArrowLeft size={14} aria-hidden />
        <span>Back</span>
      </button>
    </nav>
  );
}
