// "New skill" from the command picker: a starter SKILL.md under
// ".agents/skills/{name}" of the project (or of the home folder).

import { call } from "../lib/bridgeCall";
import { isProjectFolder, joinPath } from "../lib/paths";

export const BAD_SKILL_NAME = "Use a lowercase name with letters, numbers, and hyphens.";
export const SKILLS_CHANGE_EVENT = "orvex:skills-change";
export type SkillScope = "project" | "user";

/** Lower-case letters and digits, every other run of characters one "-", at most 64 characters. */
export function slugifySkillName(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 64)
    .replace(/-+$/, "");
}

export const isValidSkillName = (name: string): boolean => name.length <= 64 && /^[a-z0-9]+(-[a-z0-9]+)*$/.test(name);

export function starterSkill(name: string): string {
  const title = name
    .split("-")
    .map((p) => (p ? p[0].toUpperCase() + p.slice(1) : p))
    .join(" ");
  return ["---", `name: ${name}`, `description: ${title}. Use when the user asks to ${name.replace(/-/g, " ")}.`, "---", "", `# ${title}`, "", "## Instructions", ""].join("\n") + "\n";
}

export interface SkillFileSystem {
  homeDir(): Promise<string>;
  createFolder(parent: string, name: string): Promise<unknown>;
  writeFile(path: string, content: string): Promise<unknown>;
}

const core: SkillFileSystem = {
  homeDir: async () => String(await call("home_dir")),
  createFolder: (parent, name) => call("create_path", { parent, name, isDir: true }),
  writeFile: (path, content) => call("write_text_file", { path, content }),
};

/**
 * Writes the starter skill and gives its path. A bad name fails with its
 * message and writes nothing; an existing skill folder fails with the core's error.
 */
export async function createSkillFile(folder: string, name: string, scope: SkillScope, fs: SkillFileSystem = core): Promise<string> {
  const slug = slugifySkillName(name);
  if (!isValidSkillName(slug)) throw new Error(BAD_SKILL_NAME);
  const base = scope === "user" || !isProjectFolder(folder) ? await fs.homeDir() : folder;
  const dir = joinPath(base, `.agents/skills/${slug}`);
  await fs.createFolder(joinPath(base, ".agents/skills"), slug);
  const path = joinPath(dir, "SKILL.md");
  await fs.writeFile(path, starterSkill(slug));
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(SKILLS_CHANGE_EVENT, { detail: { cwd: folder } }));
  return path;
}
