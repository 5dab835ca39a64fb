// The Appearance page: typography, theme, colour, wallpaper and menus,
// translucency, the chat background and layout. Every control calls the
// shared appearance state's handler, which applies and stores the value.

import { useRef, useState, useSyncExternalStore } from "react";
import { INTERFACE_SCALES, TERMINAL_FONT_OPTIONS, UI_FONT_OPTIONS, WORKSPACE_THEMES } from "../../lib/appearance";
import { hasDesktopShellFeatures, isLinux, isWindows } from "../../lib/platform";
import { Popover } from "../../lib/popover";
import { prefs, type WallpaperEffect } from "../../lib/preferences";
import { GROUP_COLOR_STYLE_LABELS, GROUP_COLOR_STYLES, groupColorStylePref, repoColorModePref, type GroupColorStyle } from "../../projects";
import { useAppearanceActions } from "../appearanceContext";
import type { AppearanceState, AppearanceValues } from "../../backgrounds";
import { WALLPAPER_EFFECT_OPTIONS } from "../../backgrounds";
import { ControlError, GroupHeading, Row, SecondaryButton, SectionCard, Segmented, Slider, Toggle } from "../views/controls";
import { Select } from "../views/Select";
import { ChatBackgroundSection } from "./ChatBackgroundSection";
import { usePreference } from "../views/usePreference";

const ACCENTS: ReadonlyArray<{ label: string; colour: string | null }> = [
  { label: "Default", colour: null },
  { label: "Blue", colour: "#4da3f5" },
  { label: "Violet", colour: "#8b5cf6" },
  { label: "Pink", colour: "#ec4899" },
  { label: "Red", colour: "#ef4444" },
  { label: "Orange", colour: "#f59e0b" },
  { label: "Green", colour: "#10b981" },
];

function useAppearance(state: AppearanceState): AppearanceValues {
  return useSyncExternalStore(state.subscribe, state.get);
}

function useLightScheme(): boolean {
  return useSyncExternalStore(
    (listener) => {
      window.addEventListener("orvex:schemechange", listener);
      return () => window.removeEventListener("orvex:schemechange", listener);
    },
    () => document.documentElement.classList.contains("theme-light"),
  );
}

const pct = (v: number) => `${Math.round(v)}%`;

function AccentRow({ state, value }: { state: AppearanceState; value: string | null }) {
  const [picker, setPicker] = useState(false);
  const row = useRef<HTMLDivElement>(null);
  const custom = value !== null && !ACCENTS.some((a) => a.colour === value);
  return (
    <div ref={row}>
      <Row id="accent-color" label="Accent color" description="Used for the send button, your message bubbles and switches.">
        <div className="settings-swatches" role="group" aria-label="Accent color">
          {ACCENTS.map((a) => (
            <button
              key={a.label}
              type="button"
              className="settings-swatch"
              title={a.label}
              aria-label={a.label}
              aria-pressed={value === a.colour}
              style={{ background: a.colour ?? "var(--color-content)" }}
              onClick={() => state.onAccentColor(a.colour)}
            />
          ))}
          <button
            type="button"
            className="settings-swatch"
            title="Custom"
            aria-label="Custom accent color"
            aria-pressed={custom}
            style={{ background: custom ? value! : "conic-gradient(#ef4444, #f59e0b, #10b981, #4da3f5, #8b5cf6, #ec4899, #ef4444)" }}
            onClick={() => setPicker((p) => !p)}
          />
        </div>
      </Row>
      {picker && (
        <Popover anchor={row} side="bottom" align="end" width={248} onDismiss={() => setPicker(false)}>
          <label className="flex items-center justify-between gap-3 text-[12px]">
            <span>Custom colour</span>
            <input type="color" value={value ?? ACCENTS[1].colour!} onChange={(e) => state.onAccentColor(e.currentTarget.value)} aria-label="Custom colour" />
          </label>
        </Popover>
      )}
    </div>
  );
}

function ThemeSwatch({ id, light }: { id: string; light: boolean }) {
  const theme = WORKSPACE_THEMES.find((t) => t.id === id) ?? WORKSPACE_THEMES[0];
  const p = light ? theme.light : theme.dark;
  return (
    <span className="relative inline-block h-3.5 w-3.5 shrink-0 overflow-hidden rounded-[3px]" style={{ background: p.surface }} aria-hidden>
      <span className="absolute inset-y-0 left-0 w-1" style={{ background: p.panelSolid }} />
      <span className="absolute right-0.5 top-0.5 h-1.5 w-1.5 rounded-full" style={{ background: p.accent }} />
    </span>
  );
}

function WallpaperRows({ state, v }: { state: AppearanceState; v: AppearanceValues }) {
  const has = v.wallpaperPath !== "";
  const effect = WALLPAPER_EFFECT_OPTIONS.find((e) => e.value === v.wallpaperEffect) ?? WALLPAPER_EFFECT_OPTIONS[0];
  const error = v.wallpaperEffectError;
  return (
    <>
      <Row
        id="windows-wallpaper"
        label="Windows wallpaper"
        description="Place an image inside Orvex behind the translucent window surfaces. The selected file is re-read from its original location when Orvex starts."
      >
        <SecondaryButton onClick={() => void state.onChooseWallpaper()}>{has ? "Change..." : "Choose..."}</SecondaryButton>
        {has && <SecondaryButton onClick={() => state.onRemoveWallpaper()}>Remove</SecondaryButton>}
      </Row>
      <Row id="wallpaper-opacity" label="Wallpaper opacity" description="Controls how strongly the custom wallpaper shows behind the app glass.">
        <Slider label="Wallpaper opacity" min={0} max={100} value={v.wallpaperOpacity} valueText={pct(v.wallpaperOpacity)} onChange={state.onWallpaperOpacity} disabled={!has} />
      </Row>
      <Row id="wallpaper-effect" label="Wallpaper effect" description={`${effect.description} The chat background keeps its own effect setting.`}>
        <Segmented
          label="Wallpaper effect"
          value={v.wallpaperEffect}
          options={WALLPAPER_EFFECT_OPTIONS}
          idPrefix="wallpaper-effect"
          onChange={(e: WallpaperEffect) => void state.onWallpaperEffect(e)}
          disabled={!has}
        />
        {v.wallpaperEffectBusy && <span className="settings-muted">Applying effect...</span>}
        <ControlError text={error ? (error.includes("effect") ? `${error} Showing the original wallpaper.` : error) : null} />
      </Row>
    </>
  );
}

export function AppearancePage() {
  const state = useAppearanceActions();
  if (!state) return null;
  return <AppearanceRows state={state} />;
}

function AppearanceRows({ state }: { state: AppearanceState }) {
  const v = useAppearance(state);
  const light = useLightScheme();
  const inset = v.insetLayout;
  const [paneStyle, setPaneStyle] = usePreference(prefs.activePaneStyle);
  const [paneDim, setPaneDim] = usePreference(prefs.inactivePaneDim);
  const [groupStyle, setGroupStyle] = usePreference(groupColorStylePref);
  const [repoStyle, setRepoStyle] = usePreference(repoColorModePref);
  const colorStyles = GROUP_COLOR_STYLES.map((s) => ({ value: s, label: GROUP_COLOR_STYLE_LABELS[s] }));
  const showTranslucency = !inset || isWindows;
  const scalePercent = Math.round(v.uiScale * 100);
  return (
    <>
      <GroupHeading title="Typography" />
      <SectionCard>
        <Row label="Interface font" description="Font used across navigation, settings, conversations, and other app UI. If a font is not installed, its system fallback is used.">
          <Select label="Interface font" value={v.uiFont} options={UI_FONT_OPTIONS} onChange={state.onUiFont} width="10rem" />
        </Row>
        <Row label="Interface font size" description="Scale app text without changing the sidebar or panel dimensions.">
          <Slider label="Interface font size" min={90} max={120} value={v.uiFontSize} valueText={pct(v.uiFontSize)} onChange={state.onUiFontSize} />
        </Row>
        <Row label="Terminal font" description="Font used by interactive terminal output and shell commands. Code/editor text keeps its existing monospace stack.">
          <Select label="Terminal font" value={v.terminalFont} options={TERMINAL_FONT_OPTIONS} onChange={state.onTerminalFont} width="10rem" />
        </Row>
        <Row label="Terminal font size" description="Font size used by existing and newly opened interactive terminals.">
          <Slider label="Terminal font size" min={10} max={20} value={v.terminalFontSize} valueText={`${v.terminalFontSize}px`} onChange={state.onTerminalFontSize} />
        </Row>
      </SectionCard>

      <SectionCard title="Theme" description={inset ? "Each workspace theme has its own dark and light palette." : "Dark and light share the same tint, so the color settings below apply to both."}>
        <Row id="theme" label="Theme" description="System follows the OS appearance.">
          <Segmented
            label="Theme"
            value={v.themePreference}
            options={[{ value: "system", label: "System" }, { value: "dark", label: "Dark" }, { value: "light", label: "Light" }]}
            onChange={state.onThemePreference}
          />
        </Row>
        {inset && (
          <Row id="workspace-theme" label="Workspace theme" description="Colors for the inset workspace's shell, card, text and accent. Each theme has a dark and a light palette.">
            <Select
              label="Workspace theme"
              value={v.workspaceTheme}
              options={WORKSPACE_THEMES.map((t) => ({ value: t.id, label: t.label, icon: <ThemeSwatch id={t.id} light={light} /> }))}
              onChange={state.onWorkspaceTheme}
              width="12rem"
            />
          </Row>
        )}
        {inset && (
          <Row
            id="inset-glass"
            label="Transparent window"
            description={isLinux ? "The window stays opaque on Linux." : light ? "Light mode keeps the window opaque. Your dark-mode choice is remembered." : "Show the desktop through the window. Turn off to keep the window opaque."}
          >
            <Toggle label="Transparent window" checked={v.insetGlass} onChange={state.onInsetGlass} disabled={light || isLinux} />
          </Row>
        )}
        <AccentRow state={state} value={v.accentColor} />
        <Row id="active-pane-style" label="Focused pane style" description="How the focused chat or file is outlined when panes are split and in Focus mode. It glides to the pane you focus.">
          <Select
            label="Focused pane style"
            value={paneStyle}
            width="12rem"
            options={[
              { value: "static", label: "Static border", description: "An accent outline with a soft glow." },
              {
                value: "status",
                label: "Status ring",
                description: "Shows each chat's state: accent while working (with a moving light on the focused pane), amber when it needs you, red when it failed or was stopped, green when done.",
              },
            ]}
            onChange={setPaneStyle}
          />
        </Row>
        <Row id="inactive-pane-dim" label="Dim other panes" description="Fade the panes you are not working in, so the focused one stands out. Hovering a pane brings it back.">
          <Segmented label="Dim other panes" value={paneDim} options={[{ value: "off", label: "Off" }, { value: "subtle", label: "Subtle" }, { value: "strong", label: "Strong" }]} onChange={setPaneDim} />
        </Row>
        <Row
          id="diff-colors"
          label="Diff colors"
          description="Colors for added and removed lines. Colorblind and High contrast use blue and orange instead of green and red; High contrast adds stronger tints and text."
        >
          <Segmented
            label="Diff colors"
            value={v.diffPalette}
            options={[{ value: "default", label: "Default" }, { value: "colorblind", label: "Colorblind" }, { value: "high-contrast", label: "High contrast" }]}
            onChange={state.onDiffPalette}
          />
        </Row>
      </SectionCard>

      {!inset && (
        <SectionCard title="Color" description="Hue and saturation tint every surface. Lightness moves the theme you are in; each keeps its own value.">
          <Row id="hue" label="Hue" description="Base hue for accents and tinted surfaces.">
            <Slider label="Hue" min={0} max={360} value={v.themeHue} valueText={`${v.themeHue}°`} onChange={(h) => state.onTint(h, v.themeSaturation)} />
          </Row>
          <Row id="saturation" label="Saturation" description="How strongly the hue tints the interface. Zero keeps it neutral.">
            <Slider label="Saturation" min={0} max={100} value={v.themeSaturation} valueText={pct(v.themeSaturation)} onChange={(s) => state.onTint(v.themeHue, s)} />
          </Row>
          {light ? (
            <Row
              id="dark-lightness"
              label="Light-mode lightness"
              description="Base brightness of the light theme. Lower values soften the white, so a wallpaper is easier on the eyes. Your dark-mode value is kept."
            >
              <Slider label="Light-mode lightness" min={70} max={100} value={v.themeLightLightness} valueText={pct(v.themeLightLightness)} onChange={state.onLightLightness} />
            </Row>
          ) : (
            <Row id="dark-lightness" label="Dark-mode lightness" description="Base brightness of the dark theme. Lower values are darker; zero is true black.">
              <Slider label="Dark-mode lightness" min={0} max={30} value={v.themeDarkLightness} valueText={pct(v.themeDarkLightness)} onChange={state.onDarkLightness} />
            </Row>
          )}
        </SectionCard>
      )}

      <SectionCard title="Wallpaper & menus" description="Windows wallpaper plus the translucent surfaces of menus and popovers.">
        <Row
          id="glass-strength"
          label="Glass strength"
          description={
            hasDesktopShellFeatures && v.wallpaperPath
              ? "Adds app-side tint and blur to the custom wallpaper. It does not change the Windows Acrylic blur kernel."
              : "Adds app-side tint to Windows glass; it does not change the Windows Acrylic blur kernel."
          }
        >
          <Slider label="Glass strength" min={0} max={100} value={v.windowGlassStrength} valueText={pct(v.windowGlassStrength)} onChange={state.onWindowGlassStrength} />
        </Row>
        {hasDesktopShellFeatures && <WallpaperRows state={state} v={v} />}
        <Row id="menu-surface-tint" label="Menu surface tint" description="Controls the translucent content-color layer on menus, dropdowns, and popovers. This is independent of window opacity.">
          <Slider label="Menu surface tint" min={0} max={30} value={v.popoverSurfaceOpacity} valueText={pct(v.popoverSurfaceOpacity)} onChange={state.onPopoverSurfaceOpacity} />
        </Row>
        <Row
          id="menu-item-highlight"
          label="Menu item highlight"
          description="Controls the moving content-color highlight behind menu rows. Values step through 0, 10, 20, and so on up to 100."
        >
          <Slider label="Menu item highlight" min={0} max={100} step={10} value={v.popoverHighlight} valueText={pct(v.popoverHighlight)} onChange={state.onPopoverHighlight} />
        </Row>
        <Row id="menu-backdrop-blur" label="Menu backdrop blur" description="Controls the in-app blur behind menus, dropdowns, and popovers without changing the Windows desktop Acrylic blur.">
          <Slider label="Menu backdrop blur" min={0} max={48} value={v.popoverBlur} valueText={`${v.popoverBlur}px`} onChange={state.onPopoverBlur} />
        </Row>
      </SectionCard>

      {showTranslucency && (
        <SectionCard
          title="Translucency"
          description={light ? "Light mode always uses an opaque window, so these are off. Your dark-mode values are preserved." : "How much of the desktop shows through Orvex. Blur costs more to composite the higher it goes."}
        >
          <Row
            id="sidebar-opacity"
            label="Sidebar opacity"
            description={inset ? "How much of the desktop blur shows through the sidebar, tabs and footer." : "Applies to the project rail and the other glass panes."}
          >
            <Slider
              label="Sidebar opacity"
              min={15}
              max={100}
              value={Math.round(v.opacity * 100)}
              valueText={pct(v.opacity * 100)}
              onChange={state.onOpacity}
              disabled={light || (inset && !v.insetGlass)}
            />
          </Row>
          {!inset && (
            <Row id="blur" label="Blur radius" description="Background blur behind the window.">
              <Slider label="Blur radius" min={1} max={64} value={v.blur} valueText={String(v.blur)} onChange={state.onBlur} disabled={light} />
            </Row>
          )}
          {!inset && (
            <Row id="main-pane-glass" label="Main pane glass" description="Extend the translucent treatment to the main pane behind sessions and editors.">
              <Toggle label="Main pane glass" checked={v.bodyGlass} onChange={state.onBodyGlass} disabled={light} />
            </Row>
          )}
        </SectionCard>
      )}

      <ChatBackgroundSection state={state} v={v} />

      <SectionCard title="Layout">
        <Row id="inset-layout" label="New layout" description="Use the redesigned sidebar, project switcher, workspace tabs and right panel. Turn off to return to the classic layout.">
          <Toggle label="New layout" checked={inset} onChange={state.onInsetLayout} />
        </Row>
        <Row id="collapsed-project-rail" label="Collapsed project rail" description="Keep project navigation available as a compact icon rail, or hide the rail completely.">
          <Segmented
            label="Collapsed project rail"
            value={v.collapsedProjectRailMode}
            options={[{ value: "compact", label: "Icon rail" }, { value: "hidden", label: "Hidden" }]}
            onChange={state.onCollapsedProjectRailMode}
          />
        </Row>
        <Row id="interface-scale" label="Interface scale" description="Zoom the whole interface. You can also use Ctrl+=, Ctrl+-, and Ctrl+0 (Cmd on macOS).">
          <Select
            label="Interface scale"
            value={String(scalePercent)}
            options={INTERFACE_SCALES.map((s) => ({ value: String(Math.round(s * 100)), label: `${Math.round(s * 100)}%` }))}
            onChange={(p) => void state.onUiScale(Number(p))}
          />
        </Row>
        <Row id="show-excluded-files" label="Show excluded files" description="Show files and folders Git excludes, such as build output and dependencies, in the explorer.">
          <Toggle label="Show excluded files" checked={v.showExcludedFiles} onChange={state.onShowExcludedFiles} />
        </Row>
        <Row id="group-colors" label="Group colours" description="How a coloured session group or project group shows its colour in the sidebars.">
          <Select label="Group colours" value={groupStyle} options={colorStyles} onChange={(s: GroupColorStyle) => setGroupStyle(s)} />
        </Row>
        <Row
          id="repo-colors"
          label="Repository colours"
          description="When a project folder holds several git repositories, give each one its own colour in the explorer and the Changes switcher."
        >
          <Select label="Repository colours" value={repoStyle} options={colorStyles} onChange={(s: GroupColorStyle) => setRepoStyle(s)} />
        </Row>
      </SectionCard>
    </>
  );
}
