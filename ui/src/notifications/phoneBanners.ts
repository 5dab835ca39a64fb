// Banners for new phone notifications: the step that decides, from one
// listing of the mirror, which notifications to announce now and which to
// fold into one banner per app ten seconds later, and the hiding of one-time
// codes in their texts.

export interface PhoneNotice {
  key: string;
  package: string;
  app: string;
  title: string;
  text: string;
  postedAt: number;
}

export interface PhoneListing {
  receiving: boolean;
  stalled: boolean;
  paired: boolean;
  onPhone: PhoneNotice[];
  earlier: PhoneNotice[];
  icons: Record<string, string>;
}

export interface PhoneBannerState {
  phase: "seeding" | "live";
  seen: Map<string, number>;
  lastShownAt: Map<string, number>;
  folded: Map<string, { count: number; latest: PhoneNotice }>;
}

export interface Banner {
  clickId: string;
  title: string;
  subtitle: string;
  body: string;
}

export const FOLD_WINDOW_MS = 10_000;
export const CODE_HIDDEN = "Code hidden — open to see";
/** The companion app's own package prefix (a build setting); its notifications never become banners. */
export const COMPANION_PACKAGE = __PHONE_COMPANION_PACKAGE__;

const CODE_WORD = /\b(otp|code|passcode|password|pin|verification|verify|one[\s-]?time|2fa|security|login|sign[\s-]?in|authenticat\w*)\b/i;
const CODE_RUN = /(?<![\d.,:/])\d{4,8}(?![\d.,:/-]?\d)/g;

export function looksLikeCode(title: string, text: string): boolean {
  const all = `${title}\n${text}`;
  return CODE_WORD.test(all) && new RegExp(CODE_RUN.source).test(all);
}

export function maskCodes(text: string): string {
  return text.replace(CODE_RUN, (run) => "•".repeat(run.length));
}

/** White space collapsed, trimmed, over 240 characters cut to 239 and "…". */
export function shortenNoticeText(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  const chars = [...flat];
  return chars.length > 240 ? `${chars.slice(0, 239).join("")}…` : flat;
}

/** A listing as the window reads it; null when it is not an object. */
export function readPhoneListing(value: unknown): PhoneListing | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const list = (items: unknown): PhoneNotice[] =>
    (Array.isArray(items) ? items : [])
      .filter((i): i is Record<string, unknown> => typeof i === "object" && i !== null && typeof i.key === "string" && typeof i.package === "string")
      .map((i) => ({
        key: i.key as string,
        package: i.package as string,
        app: typeof i.app === "string" && i.app !== "" ? i.app : (i.package as string),
        title: typeof i.title === "string" ? i.title : "",
        text: typeof i.text === "string" ? i.text : "",
        postedAt: typeof i.postedAt === "number" ? i.postedAt : 0,
      }));
  const icons: Record<string, string> = {};
  if (typeof v.icons === "object" && v.icons !== null) for (const [k, icon] of Object.entries(v.icons)) if (typeof icon === "string") icons[k] = icon;
  return { receiving: v.receiving === true, stalled: v.stalled === true, paired: v.paired === true, onPhone: list(v.onPhone), earlier: list(v.earlier), icons };
}

export function newPhoneBannerState(): PhoneBannerState {
  return { phase: "seeding", seen: new Map(), lastShownAt: new Map(), folded: new Map() };
}

export function singleBanner(n: PhoneNotice): Banner {
  const code = looksLikeCode(n.title, n.text);
  const subtitle = shortenNoticeText(n.title || n.app);
  return {
    clickId: `orvex-phone:${n.key}`,
    title: `Orvex-Phone · ${n.app}`,
    subtitle: code ? maskCodes(subtitle) : subtitle,
    body: code ? CODE_HIDDEN : shortenNoticeText(n.text),
  };
}

function foldBanner(count: number, latest: PhoneNotice): Banner {
  const line = latest.title || latest.app;
  return {
    clickId: `orvex-phone:${latest.key}`,
    title: `Orvex-Phone · ${latest.app}`,
    subtitle: `${count} new notifications`,
    body: shortenNoticeText(looksLikeCode(latest.title, latest.text) ? maskCodes(line) : line),
  };
}

function flushTimes(state: PhoneBannerState): Map<string, number> {
  const out = new Map<string, number>();
  for (const pkg of state.folded.keys()) out.set(pkg, (state.lastShownAt.get(pkg) ?? 0) + FOLD_WINDOW_MS);
  return out;
}

/** One listing: the banners to show now and, per folded app, when to flush it. The state is changed in place. */
export function advancePhoneBanners(state: PhoneBannerState, listing: PhoneListing, now: number): { banners: Banner[]; flushAt: Map<string, number> } {
  if (!listing.receiving) {
    state.phase = "seeding";
    return { banners: [], flushAt: flushTimes(state) };
  }
  if (state.phase === "seeding") {
    for (const n of listing.onPhone) state.seen.set(n.key, n.postedAt);
    state.phase = "live";
    return { banners: [], flushAt: flushTimes(state) };
  }
  const fresh = listing.onPhone.filter((n) => !state.seen.has(n.key) || n.postedAt > (state.seen.get(n.key) ?? 0)).sort((a, b) => a.postedAt - b.postedAt);
  const banners: Banner[] = [];
  for (const n of fresh) {
    state.seen.set(n.key, n.postedAt);
    if (COMPANION_PACKAGE !== "" && n.package.startsWith(COMPANION_PACKAGE)) continue;
    const last = state.lastShownAt.get(n.package);
    if (last === undefined || now - last >= FOLD_WINDOW_MS) {
      banners.push(singleBanner(n));
      state.lastShownAt.set(n.package, now);
    } else {
      const fold = state.folded.get(n.package);
      state.folded.set(n.package, { count: (fold?.count ?? 0) + 1, latest: n });
    }
  }
  const onPhone = new Set(listing.onPhone.map((n) => n.key));
  for (const key of [...state.seen.keys()]) if (!onPhone.has(key)) state.seen.delete(key);
  return { banners, flushAt: flushTimes(state) };
}

/** The fold of a package as one banner, if it has one. */
export function flushPhoneBanners(state: PhoneBannerState, pkg: string, now: number): Banner | null {
  const fold = state.folded.get(pkg);
  if (!fold) return null;
  state.folded.delete(pkg);
  state.lastShownAt.set(pkg, now);
  return fold.count === 1 ? singleBanner(fold.latest) : foldBanner(fold.count, fold.latest);
}

// ---- the banner switch -----------------------------------------------------------

export const PHONE_BANNERS_KEY = "orvex.phoneBanners.v1";
export const PHONE_BANNERS_EVENT = "orvex-phone-banners-changed";

export function phoneBannersEnabled(): boolean {
  try {
    return window.localStorage.getItem(PHONE_BANNERS_KEY) === "1";
  } catch {
    return false;
  }
}

export function setPhoneBannersEnabled(on: boolean): void {
  try {
    window.localStorage.setItem(PHONE_BANNERS_KEY, on ? "1" : "0");
  } catch {
    // A page without storage keeps the banners off.
  }
  window.dispatchEvent(new Event(PHONE_BANNERS_EVENT));
}
