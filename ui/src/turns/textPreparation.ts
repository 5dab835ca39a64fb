// The text an agent is sent for a message (a new turn or a steer): a raw
// slash command goes as it is; any other message gets the footer naming the
// files behind its "@" labels, the saved notes it mentions ("@note/{slug}")
// and, for agent tools without a command list of their own, the bodies of
// the skills it invokes ("/{name}") in front.

import { readTextFile } from "../harness/client";
import { appendMentionFooter } from "../mentions";
import { getNote, listNotes, type NoteRecord } from "../notes";
import { composerSkills } from "../prompts";
import type { CommandEntry } from "../prompts";

export const SKILLS_HEADER = "The user invoked skill(s) with /name. Follow every instruction in each skill body.";
export const skillUnreadable = (name: string, path: string) => `Skill "${name}" could not be read from ${path}.`;

const RAW_SLASH = /^\/\S/;
const NOTE_MENTION = /(^|\s)@note\/([A-Za-z0-9_-]+)/g;
// "/name" (or "/plugin:name") at the start, after a blank or a line break, not glued to a full stop.
const SKILL_INVOCATION = /(^|[ \t\n])\/([a-z0-9][a-z0-9-]*(?::[a-z0-9][a-z0-9-]*)?)(?=$|[\s,;!?)])/g;

export interface TextSources {
  notes(): Promise<readonly Pick<NoteRecord, "slug" | "title" | "body">[]>;
  skills(session: SkillSession): readonly CommandEntry[];
  native(session: SkillSession): boolean;
  readText(path: string): Promise<string>;
}

export interface SkillSession {
  id: string;
  harness: string;
  cwd: string;
  /** Claude Code runs interactively and loads its own skills: its skills are named, not pasted. */
  claudeLoadsSkills?: boolean;
}

export const claudeSkillNote = (name: string, path: string) =>
  `Claude Code already has this skill. Load it with your Skill tool ("${name}") and follow it. If the tool can't load it, read ${path}.`;

const realSources: TextSources = {
  notes: () => listNotes(),
  skills: (s) => composerSkills(s).entries,
  native: (s) => composerSkills(s).native,
  readText: (path) => readTextFile(path),
};

/** Each distinct saved note the text mentions, appended after "---". */
export async function appendNoteMentions(text: string, sources: Pick<TextSources, "notes"> = realSources): Promise<string> {
  const slugs = [...new Set([...text.matchAll(NOTE_MENTION)].map((m) => m[2]))];
  if (!slugs.length) return text;
  const notes = await sources.notes().catch(() => []);
  const found = slugs.map((slug) => notes.find((n) => n.slug === slug)).filter((n): n is NonNullable<typeof n> => !!n);
  let out = text;
  for (const note of found) out += `\n\n---\n\nReferenced note "${note.title.trim() || "Untitled"}":\n\n${note.body}`;
  return out;
}

/** The text of a message's note card: the text it carries, else the saved note's body ("" when gone). */
export async function noteCardText(card: { text?: unknown; body?: unknown; id?: unknown }): Promise<string> {
  for (const v of [card.body, card.text]) if (typeof v === "string") return v;
  if (typeof card.id !== "string" || !card.id) return "";
  const note = await getNote(card.id).catch(() => null);
  return typeof note?.body === "string" ? note.body : "";
}

export interface SkillToken {
  name: string;
  /** Index of the "/". */
  start: number;
  /** Index after the name. */
  end: number;
}

/** Every "/name" invocation of the text, left to right, none on block-quote lines (up to three spaces, then ">"). */
export function skillTokens(text: string): SkillToken[] {
  const tokens: SkillToken[] = [];
  let offset = 0;
  for (const line of text.split("\n")) {
    if (!/^ {0,3}>/.test(line))
      for (const m of line.matchAll(SKILL_INVOCATION)) {
        const start = offset + m.index! + m[1].length;
        tokens.push({ name: m[2], start, end: start + 1 + m[2].length });
      }
    offset += line.length + 1;
  }
  return tokens;
}

/** The names of the skills a text invokes, in order of first use (none on quoted lines). */
export function invokedSkillNames(text: string): string[] {
  return [...new Set(skillTokens(text).map((t) => t.name))];
}

/**
 * The bodies of the file and built-in skills the text invokes, as the block
 * that goes in front of it; "" when it invokes none or the agent tool keeps
 * its own command list. An instruction file that cannot be read says so.
 */
export async function skillsBlock(text: string, session: SkillSession, sources: TextSources = realSources): Promise<string> {
  if (sources.native(session)) return "";
  const names = invokedSkillNames(text);
  if (!names.length) return "";
  const catalog = sources.skills(session);
  const taken = names.map((n) => catalog.find((e) => e.name === n && (e.kind === "file" || e.kind === "builtin"))).filter((e): e is NonNullable<typeof e> => !!e);
  if (!taken.length) return "";
  const bodies = await Promise.all(
    taken.map(async (entry) => {
      if (entry.kind === "builtin" || !entry.path) return entry.body ?? "";
      if (session.claudeLoadsSkills && entry.source === "claude") return claudeSkillNote(entry.name, entry.path);
      try {
        return (await sources.readText(entry.path)).replace(/\r\n?/g, "\n");
      } catch {
        return skillUnreadable(entry.name, entry.path);
      }
    }),
  );
  const sections = taken.flatMap((entry, i) => (bodies[i].trim() ? [`## /${entry.name}\n\n${bodies[i].trim()}`] : []));
  return sections.length ? [SKILLS_HEADER, "", sections.join("\n\n"), "", "---"].join("\n") : "";
}

/** A feature's last say over a prepared message: the chat it goes to, the text as typed, the text prepared. */
export type MessageWrapper = (prepared: string, typed: string, session: { harness: string; inboxAsk?: Record<string, unknown> }) => string;
let messageWrapper: MessageWrapper = (prepared) => prepared;

/** The inbox wraps the messages of its Ask chats here; the turns know nothing of it. */
export function registerMessageWrapper(wrapper: MessageWrapper): void {
  messageWrapper = wrapper;
}

export const wrapMessage: MessageWrapper = (prepared, typed, session) => messageWrapper(prepared, typed, session);

/**
 * The text the agent is sent for a message of the session. A message
 * starting with "/" that invokes no skill of ours is the tool's own command
 * and goes as it is.
 */
export async function prepareText(text: string, session: SkillSession, sources: TextSources = realSources): Promise<string> {
  const skills = await skillsBlock(text, session, sources);
  if (!skills && RAW_SLASH.test(text)) return text;
  const withFiles = await appendMentionFooter(text, session.cwd);
  const withNotes = await appendNoteMentions(withFiles, sources);
  return skills ? `${skills}\n\n${withNotes}` : withNotes;
}
