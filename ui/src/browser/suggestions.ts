// The address field's suggestions: bookmarks, the local servers that are
// running, then recent pages; at most eight, each address once, narrowed to
// the typed text unless it is still the tab's own address.

import { call } from "../lib/bridgeCall";
import { shortAddress } from "./chatTexts";

export interface LocalServer {
  port: number;
  name: string;
}

export interface Suggestion {
  url: string;
  label: string;
  detail: string;
  bookmark?: boolean;
}

export const MAX_SUGGESTIONS = 8;

/** The servers listening on this machine's loopback ports; a failure gives an empty list. */
export async function localServers(): Promise<LocalServer[]> {
  try {
    const answer = await call<unknown>("browser_local_servers");
    if (!Array.isArray(answer)) return [];
    return answer.filter(
      (s): s is LocalServer =>
        !!s && typeof s === "object" && Number.isInteger((s as LocalServer).port) && typeof (s as LocalServer).name === "string",
    );
  } catch {
    return [];
  }
}

export function addressSuggestions(
  typed: string,
  tabAddress: string,
  lists: { bookmarks: { url: string; title: string }[]; servers: LocalServer[]; recents: { url: string; title: string }[] },
): Suggestion[] {
  const page = (entry: { url: string; title: string }, bookmark: boolean): Suggestion => ({
    url: entry.url,
    label: entry.title || shortAddress(entry.url, 80),
    detail: shortAddress(entry.url, 80),
    ...(bookmark ? { bookmark } : {}),
  });
  const all = [
    ...lists.bookmarks.map((b) => page(b, true)),
    ...lists.servers.map((s) => ({ url: `http://localhost:${s.port}/`, label: `localhost:${s.port}`, detail: `Running · ${s.name}` })),
    ...lists.recents.map((r) => page(r, false)),
  ];
  const seen = new Set<string>();
  const unique = all.filter((s) => !seen.has(s.url) && !!seen.add(s.url));
  const needle = typed.trim().toLowerCase();
  const narrowed =
    needle && needle !== tabAddress.toLowerCase() ? unique.filter((s) => `${s.url} ${s.label}`.toLowerCase().includes(needle)) : unique;
  return narrowed.slice(0, MAX_SUGGESTIONS);
}
