// Session links: which session a fork, sidechat or second opinion came from,
// one JSON object in local storage, capped at the newest 2,000 entries.

import { readText, writeJson } from "../lib/preferences/localJson";
import { isObj } from "../harness/pick";

export type LinkRelation = "fork" | "sidechat" | "secondOpinion";
export interface SessionLink {
  parentId: string;
  relation: LinkRelation;
}
export type SessionLinks = Readonly<Record<string, SessionLink>>;

export const LINKS_KEY = "orvex.sessionLinks.v1";
export const LINKS_EVENT = "orvex:session-links-changed";
export const LINKS_CAP = 2_000;
export const RELATION_LABELS: Record<LinkRelation, string> = { fork: "Fork", sidechat: "Sidechat", secondOpinion: "Second opinion" };

const RELATIONS = new Set<string>(["fork", "sidechat", "secondOpinion"]);
let cache: { raw: string | null; links: SessionLinks } = { raw: null, links: {} };

export function parseLinks(raw: string | null): SessionLinks {
  if (raw === null) return {};
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return {};
  }
  if (!isObj(value)) return {};
  const out: Record<string, SessionLink> = {};
  for (const [id, link] of Object.entries(value)) {
    if (!id || !isObj(link) || typeof link.parentId !== "string" || !link.parentId || !RELATIONS.has(link.relation as string)) continue;
    out[id] = { parentId: link.parentId, relation: link.relation as LinkRelation };
  }
  return out;
}

/** The stored links, parsed once per stored text. */
export function readLinks(): SessionLinks {
  const raw = readText(LINKS_KEY);
  if (raw !== cache.raw) cache = { raw, links: parseLinks(raw) };
  return cache.links;
}

export function writeLink(sessionId: string, parentId: string, relation: LinkRelation): void {
  if (!sessionId || !parentId || sessionId === parentId) return;
  const next: Record<string, SessionLink> = { ...readLinks() };
  delete next[sessionId];
  next[sessionId] = { parentId, relation };
  const keys = Object.keys(next);
  for (const key of keys.slice(0, Math.max(0, keys.length - LINKS_CAP))) delete next[key];
  if (!writeJson(LINKS_KEY, next)) return;
  window.dispatchEvent(new CustomEvent(LINKS_EVENT));
}

export function subscribeLinks(callback: () => void): () => void {
  window.addEventListener(LINKS_EVENT, callback);
  return () => window.removeEventListener(LINKS_EVENT, callback);
}
