// What the detailed context popover estimates from: the global rules, the
// project's memory files, the skills the agent loads, the MCP servers it is
// configured with, and the characters of the chat itself.

import { invoke } from "../bridge/core";
import { codexConfigServers, estimateTokens } from "./context";

export interface SourceFile {
  name: string;
  path: string;
  tokens: number;
}

export interface ContextSources {
  globalRules: SourceFile[];
  memory: SourceFile[];
  skills: { name: string; tokens: number }[];
  servers: string[];
  plugins: string[];
}

const join = (folder: string, name: string) => `${folder.replace(/[\\/]+$/, "")}/${name}`;

async function readFile(path: string): Promise<string | null> {
  try {
    const text = await invoke<string>("read_text_file", { path });
    return typeof text === "string" ? text : null;
  } catch {
    return null;
  }
}

async function files(folder: string, names: string[]): Promise<SourceFile[]> {
  const read = await Promise.all(names.map(async (name) => ({ name, path: join(folder, name), text: await readFile(join(folder, name)) })));
  return read.filter((f) => f.text && f.text.trim()).map((f) => ({ name: f.name, path: f.path, tokens: estimateTokens(f.text!) }));
}

function jsonServers(text: string | null): string[] {
  if (!text) return [];
  try {
    const servers = (JSON.parse(text) as { mcpServers?: unknown }).mcpServers;
    return servers && typeof servers === "object" && !Array.isArray(servers) ? Object.keys(servers) : [];
  } catch {
    return [];
  }
}

export async function loadContextSources(harness: string, cwd: string): Promise<ContextSources> {
  const home = await invoke<string>("home_dir").catch(() => "");
  const codex = harness === "codex";
  const [globalRules, memory, skills, servers] = await Promise.all([
    home ? files(home, [codex ? ".codex/AGENTS.md" : ".claude/CLAUDE.md"]) : Promise.resolve([]),
    cwd ? files(cwd, codex ? ["AGENTS.md", ".codex/instructions.md"] : ["CLAUDE.md", ".claude/CLAUDE.md", ".claude/MEMORY.md"]) : Promise.resolve([]),
    cwd
      ? invoke<unknown>("list_skills", { cwd, disabledPaths: null }).then(
          (list) =>
            (Array.isArray(list) ? list : [])
              .filter((s): s is { name: string; description?: string; source?: string } => !!s && typeof s.name === "string")
              .filter((s) => [harness, "agents", "orvex"].includes(String(s.source)))
              .map((s) => ({ name: s.name, tokens: estimateTokens(`${s.name} ${s.description ?? ""}`) })),
          () => [],
        )
      : Promise.resolve([]),
    (async () => {
      if (codex) return home ? codexConfigServers((await readFile(join(home, ".codex/config.toml"))) ?? "") : { servers: [], plugins: [] };
      const own = home ? jsonServers(await readFile(join(home, ".claude.json"))) : [];
      const project = cwd ? jsonServers(await readFile(join(cwd, ".mcp.json"))) : [];
      return { servers: [...own, ...project.filter((n) => !own.includes(n))], plugins: [] };
    })(),
  ]);
  return { globalRules, memory, skills, servers: servers.servers, plugins: servers.plugins };
}

type TextBlock = { text?: unknown; tool?: { detail?: unknown; preview?: { output?: unknown } } };

/** The estimate of every character of the chat's texts, tool outputs and details. */
export function messageTokens(blocks: TextBlock[]): number {
  let chars = 0;
  for (const b of blocks) for (const v of [b.text, b.tool?.detail, b.tool?.preview?.output]) if (typeof v === "string") chars += v.length;
  return chars ? Math.max(1, Math.round(chars / 3.8)) : 0;
}
