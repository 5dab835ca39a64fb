// Web addresses as the browser and the chat views see them: which texts are
// web addresses, what the address field's typed text means, the first web
// link of a message and what a link names (host, display form, GitHub item).

import { prefs } from "../lib/preferences";
import { parseWorkItemUrl } from "../workItems";

/** True when the text parses as an absolute http: or https: address. */
export function isWebAddress(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

/** The web search address for a text, on the search page the user chose. */
export function searchAddress(text: string): string {
  return `${prefs.webSearchPage.load()}?q=${encodeURIComponent(text)}`;
}

const LOOPBACK = /^(localhost|127(?:\.\d{1,3}){3}|\[::1\])(:\d+)?(\/|$)/i;
const DOMAIN_LIKE = /^[\w-]+(\.[\w-]+)+(:\d+)?(\/\S*)?$/;

/** The address the address field's text asks for, or null for nothing. */
export function normalizeBrowserAddress(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  if (/^https?:\/\//i.test(trimmed)) return isWebAddress(trimmed) ? trimmed : null;
  if (!/\s/.test(trimmed)) {
    if (LOOPBACK.test(trimmed)) return `http://${trimmed}`;
    if (DOMAIN_LIKE.test(trimmed)) return `https://${trimmed}`;
  }
  return searchAddress(trimmed);
}

export interface WorkItemLink {
  kind: "pr" | "issue";
  repo: string;
  number: number;
}

export interface WebLinkDescription {
  url: string;
  host: string;
  display: string;
  workItem?: WorkItemLink;
}

/** What a web link names, or null when it is no plain http(s) address with a host. */
export function describeWebLink(text: string): WebLinkDescription | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if ((url.protocol !== "http:" && url.protocol !== "https:") || url.username || url.password || !url.hostname) return null;
  const host = url.hostname.replace(/\.$/, "").toLowerCase().replace(/^www\./, "");
  const path = url.pathname === "/" ? "" : url.pathname;
  const description: WebLinkDescription = { url: url.href, host, display: `${host}${path}${url.search}${url.hash}` };
  // A work item number is written without leading zeros.
  const workItem = /^\/[^/]+\/[^/]+\/(?:pull|issues)\/0/i.test(url.pathname) ? null : parseWorkItemUrl(url.href);
  if (workItem) description.workItem = { kind: workItem.kind, repo: workItem.repo, number: workItem.number };
  return description;
}

const FIRST_LINK = /https?:\/\/[^\s<>"']+/i;
const PAIRS: ReadonlyArray<[string, string]> = [
  ["(", ")"],
  ["[", "]"],
  ["{", "}"],
];

export interface FoundWebLink {
  link: WebLinkDescription;
  before: string;
  after: string;
}

/** The first web link of a text, trailing punctuation and unbalanced closers left out. */
export function findFirstWebLink(text: string): FoundWebLink | null {
  const match = FIRST_LINK.exec(text);
  if (!match) return null;
  let kept = match[0].replace(/[.,!;:]+$/, "");
  const count = (c: string) => kept.split(c).length - 1;
  for (const [open, close] of PAIRS) {
    while (kept.endsWith(close) && count(close) > count(open)) kept = kept.slice(0, -1);
  }
  const link = describeWebLink(kept);
  if (!link) return null;
  return { link, before: text.slice(0, match.index), after: text.slice(match.index + kept.length) };
}
