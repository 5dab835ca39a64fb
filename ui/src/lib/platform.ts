// Which desktop platform the page runs on, computed once from the browser's
// platform string, and the modifier-key texts shown in menus and tooltips.

function platformText(): string {
  if (typeof navigator === "undefined") return "";
  const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
  return nav.userAgentData?.platform || nav.platform || "";
}

export interface PlatformFlags {
  isMac: boolean;
  isWindows: boolean;
  isLinux: boolean;
  isKnownDesktop: boolean;
}

export function platformFlags(platform: string): PlatformFlags {
  const isMac = /Mac|iPhone|iPad/.test(platform);
  const isWindows = /win/i.test(platform);
  const isLinux = /linux/i.test(platform);
  return { isMac, isWindows, isLinux, isKnownDesktop: isMac || isWindows || isLinux };
}

const flags = platformFlags(platformText());

export const isMac = flags.isMac;
export const isWindows = flags.isWindows;
export const isLinux = flags.isLinux;
export const isKnownDesktop = flags.isKnownDesktop;

/**
 * The desktop-shell features the core provides on every system it runs on:
 * close to tray, launch at login, the quick composer and share bar with their
 * global shortcuts, and the window wallpaper. Views ask this flag, never the
 * platform text.
 */
export const hasDesktopShellFeatures = true;

export const primaryModText = isMac ? "⌘" : "Ctrl+";
export const altModText = isMac ? "⌥" : "Alt+";
export const shiftModText = isMac ? "⇧" : "Shift+";
