// The page's root element, where all appearance state lives, and readers of
// the computed custom properties the stylesheets provide.

export function root(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

export function toggleRootClass(name: string, on: boolean): void {
  root()?.classList.toggle(name, on);
}

export function rootHasClass(name: string): boolean {
  return root()?.classList.contains(name) ?? false;
}

export function setRootProperty(name: string, value: string | null): void {
  const element = root();
  if (!element) return;
  if (value === null) element.style.removeProperty(name);
  else element.style.setProperty(name, value);
}

/** The computed value of a custom property of the root, trimmed ("" when unknown). */
export function computedRootProperty(name: string): string {
  const element = root();
  if (!element) return "";
  try {
    return getComputedStyle(element).getPropertyValue(name).trim();
  } catch {
    return "";
  }
}

/** A leading number of a property value ("9%" gives 9), or the fallback. */
export function parseLeadingNumber(text: string, fallback: number): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : fallback;
}

/** A CSS time in milliseconds: "ms" values as they are, anything else as seconds; 0 when unparsable. */
export function parseDuration(text: string): number {
  const value = Number.parseFloat(text.trim());
  if (!Number.isFinite(value)) return 0;
  return /ms$/i.test(text.trim()) ? value : value * 1000;
}

export function prefersReducedMotion(): boolean {
  try {
    return typeof window !== "undefined" && !!window.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
}
