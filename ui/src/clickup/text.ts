// The words and colours of the ClickUp page and panels: the text of a
// failure, the label of a date and the text colour on a ClickUp colour.

import { ClickupError } from "./client";

export function busyText(seconds: number | null | undefined): string {
  return `ClickUp is busy. Try again in ${seconds ?? 60} s.`;
}

export function clickupErrorText(error: unknown): string {
  if (!(error instanceof ClickupError)) return "Couldn't reach ClickUp.";
  switch (error.kind) {
    case "notConnected":
    case "auth":
      return "Your ClickUp token stopped working. Connect again.";
    case "forbidden":
      return "You don't have permission to edit this list.";
    case "notFound":
      return "ClickUp can't find that. It may have been deleted.";
    case "rateLimited":
      return busyText(error.retryAfterSeconds);
    case "invalid":
      return error.message;
    default:
      return "Couldn't reach ClickUp.";
  }
}

export function dateLabel(ms: number | null | undefined, now = Date.now()): string | null {
  if (!ms || ms <= 0) return null;
  const day = (t: number) => {
    const d = new Date(t);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  };
  const n = Math.round((day(ms) - day(now)) / 86_400_000);
  if (n === 0) return "Today";
  if (n === -1) return "Yesterday";
  if (n === 1) return "Tomorrow";
  const sameYear = new Date(ms).getFullYear() === new Date(now).getFullYear();
  return new Date(ms).toLocaleDateString(undefined, { day: "numeric", month: "short", ...(sameYear ? {} : { year: "numeric" }) });
}

/** White or near-black text on a ClickUp colour, whichever contrasts more. */
export function chipTextColor(color: string | null | undefined): string {
  const hex = (color ?? "").trim().replace(/^#/, "");
  const full = /^[0-9a-f]{3}$/i.test(hex) ? [...hex].map((c) => c + c).join("") : hex;
  if (!/^[0-9a-f]{6}$/i.test(full)) return "#fff";
  const channel = (i: number) => {
    const c = parseInt(full.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const l = 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
  return 1.05 / (l + 0.05) >= (l + 0.05) / (0.0103 + 0.05) ? "#fff" : "#1a1a1a";
}

/** http and https addresses in a text, trailing punctuation dropped. */
export function findUrls(text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(/https?:\/\/[^\s<>()[\]"'`]+/gi)) {
    const url = m[0].replace(/[.,;:!?*_]+$/, "");
    if (url.length > url.indexOf("//") + 2) out.push(url);
  }
  return out;
}

/** A link as shown: the host without "www.", then the path and query ("/" alone left out). */
export function linkLabel(url: string): string {
  try {
    const u = new URL(url);
    const rest = u.pathname + u.search;
    return u.hostname.replace(/^www\./, "") + (rest === "/" ? "" : rest);
  } catch {
    return url;
  }
}
