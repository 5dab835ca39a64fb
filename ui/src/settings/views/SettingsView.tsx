// The settings view: the header with the section's label, "Restore defaults"
// on Appearance and the search; the body hosting the section's page; the
// revealing of one row; and Escape closing settings.

import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { RotateCcw } from "../../lib/icons";
import { isMac } from "../../lib/platform";
import { AppearanceStateProvider, useAppearanceActions } from "../appearanceContext";
import { settingsPageFor, subscribeSettingsPages, type SettingsHostData } from "../registry";
import { UNSCROLLED_BLOCKS, type SettingsSearchResult } from "../searchIndex";
import { sectionDescription, sectionLabel } from "../sections";
import { PageHeader, RevealedSettingContext, SecondaryButton } from "./controls";
import { SettingsSearch } from "./SettingsSearch";
import { EscapeLayerScope, useEscapeLayer } from "../../lib/popover/escapeLayer";
import "../settings.css";
import "../pages/builtin";

export const REVEAL_HIGHLIGHT_MS = 1800;

export interface SettingsViewProps {
  section: string;
  anchor: string | null;
  /** Raised each time the same anchor should be revealed again. */
  anchorRequest?: number;
  notificationProjectPath?: string | null;
  notificationSettingsRequest?: number;
  host: SettingsHostData;
  besideRail?: boolean;
  /** An element of the title bar that takes the header (inset layout); null draws nothing there yet. */
  headerHost?: HTMLElement | null;
  /** The window controls the view's own header row ends with (not on macOS). */
  windowControls?: ReactNode;
  onClose(): void;
  onSelectSection(section: string): void;
}

function useRegisteredPage(section: string) {
  return useSyncExternalStore(subscribeSettingsPages, () => settingsPageFor(section));
}

function RestoreDefaultsButton() {
  const appearance = useAppearanceActions();
  return (
    <SecondaryButton icon={<RotateCcw size={12} aria-hidden />} onClick={() => void appearance?.restoreDefaults()}>
      Restore defaults
    </SecondaryButton>
  );
}

export function SettingsView(props: SettingsViewProps) {
  const { section, anchor, host, onClose, onSelectSection } = props;
  const [revealed, setRevealed] = useState<string | null>(anchor);
  const [revealRequest, setRevealRequest] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const reveal = (id: string | null) => {
    setRevealed(id);
    setRevealRequest((n) => n + 1);
  };

  // The anchor of the host is revealed at start and whenever it is asked for again.
  useEffect(() => {
    if (anchor) reveal(anchor);
  }, [anchor, props.anchorRequest, props.notificationSettingsRequest]);

  // After the page rendered: centre the row, then end the highlight.
  useEffect(() => {
    if (!revealed) return;
    const frame = requestAnimationFrame(() => {
      const skip = UNSCROLLED_BLOCKS.has(revealed) || (revealed === "project-notifications" && !!latest.current.notificationProjectPath);
      if (!skip) document.getElementById(`setting-${revealed}`)?.scrollIntoView({ block: "center", behavior: "smooth" });
    });
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setRevealed(null);
    }, REVEAL_HIGHLIGHT_MS);
    return () => cancelAnimationFrame(frame);
  }, [revealed, revealRequest, section]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  // An Escape nobody else handled (no dialog, popover or control above or
  // inside) closes settings.
  const root = useRef<HTMLDivElement>(null);
  const layer = useEscapeLayer(root, () => latest.current.onClose());

  const choose = (result: SettingsSearchResult) => {
    if (result.section !== section) onSelectSection(result.section);
    reveal(result.settingId);
  };

  const label = sectionLabel(section);
  const header = (
    <div className="settings-header-content">
      <div className="settings-header-title">
        <span>Settings</span>
        <span className="settings-header-slash">/</span>
        <span className="settings-header-section">{label}</span>
      </div>
      <div className="settings-header-actions">
        {section === "appearance" && <RestoreDefaultsButton />}
        <SettingsSearch onChoose={choose} />
      </div>
    </div>
  );

  const entry = useRegisteredPage(section);
  const resume = section === "migration" && host.onResumeSession ? <SecondaryButton onClick={host.onResumeSession}>Resume session</SecondaryButton> : undefined;
  const pageHeader = <PageHeader title={label} description={sectionDescription(section)} action={resume} />;
  const Page = entry?.component;
  let body: ReactNode;
  if (entry?.frame === "own" && Page) {
    body = <Page host={host} header={pageHeader} />;
  } else {
    body = (
      <div className="settings-scroll settings-container" data-settings-scroll>
        <div className="settings-column">
          {!entry?.ownHeader && pageHeader}
          {Page && <Page key={section} host={host} header={pageHeader} />}
        </div>
      </div>
    );
  }

  let top: ReactNode = null;
  if (props.headerHost !== undefined) {
    top = props.headerHost ? createPortal(header, props.headerHost) : null;
  } else {
    top = (
      <header className="settings-header" data-window-drag-region>
        {isMac && !props.besideRail && <span className="w-[78px] shrink-0" />}
        {header}
        {!isMac && props.windowControls}
      </header>
    );
  }

  return (
    <AppearanceStateProvider>
      <RevealedSettingContext.Provider value={revealed}>
        <div ref={root} className="settings-view" data-settings-view data-section={section}>
          <EscapeLayerScope entry={layer}>
            {top}
            {body}
          </EscapeLayerScope>
        </div>
      </RevealedSettingContext.Provider>
    </AppearanceStateProvider>
  );
}
