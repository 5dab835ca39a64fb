// The composers' view of the catalog: the list cached for a session's tool
// and folder (the built-in skill alone, or nothing for a tool with its own
// commands, until the first load answers), reloaded when the skills change
// in this window or another.

import { setComposerSkillSource, type CommandEntry, type SessionSkills } from "../prompts";
import { SKILLS_CHANGE_EVENT } from "../composer";
import { BUILTIN_SKILL } from "./builtin";
import { cachedSkills, DISABLED_SKILLS_KEY, getSkills, invalidateSkills, hasNativeCommands, skillContextKey, subscribeNativeSkills, subscribeSkillCatalog, type SkillContext } from "./catalog";

const NATIVE_DEFAULT: SessionSkills = { entries: [], native: true };
const FILE_DEFAULT: SessionSkills = { entries: [BUILTIN_SKILL], native: false };
const views = new WeakMap<CommandEntry[], SessionSkills>();
const seen = new Map<string, SkillContext>();
const pushes = new Map<string, () => void>();

const contextOf = (session: { id: string; harness: string; cwd: string }): SkillContext => ({ harness: session.harness, cwd: session.cwd, sessionId: session.id });

function sessionSkills(session: { id: string; harness: string; cwd: string }): SessionSkills {
  const ctx = contextOf(session);
  const native = hasNativeCommands(ctx.harness);
  const key = skillContextKey(ctx);
  if (!seen.has(key)) {
    seen.set(key, ctx);
    pushes.set(key, subscribeNativeSkills(ctx, () => undefined));
  }
  const list = cachedSkills(ctx);
  void getSkills(ctx).catch(() => undefined);
  if (!list) return native ? NATIVE_DEFAULT : FILE_DEFAULT;
  let view = views.get(list);
  if (!view) {
    view = { entries: list, native };
    views.set(list, view);
  }
  return view;
}

/** Feeds the composers from the catalog; file-skill lists reload on "orvex:skills-change". */
export function installComposerSkills(): () => void {
  const onChange = () => {
    for (const ctx of seen.values()) if (!hasNativeCommands(ctx.harness)) void getSkills(ctx, { refresh: true }).catch(() => undefined);
  };
  // Another window switched a skill on or off: the list is shared through local storage.
  const onStorage = (e: StorageEvent) => {
    if (e.key !== DISABLED_SKILLS_KEY) return;
    invalidateSkills();
    window.dispatchEvent(new CustomEvent(SKILLS_CHANGE_EVENT));
  };
  window.addEventListener(SKILLS_CHANGE_EVENT, onChange);
  window.addEventListener("storage", onStorage);
  setComposerSkillSource(sessionSkills, {
    subscribe: subscribeSkillCatalog,
    refresh: (session) => {
      if (!hasNativeCommands(session.harness)) void getSkills(contextOf(session), { refresh: true }).catch(() => undefined);
    },
  });
  return () => {
    window.removeEventListener(SKILLS_CHANGE_EVENT, onChange);
    window.removeEventListener("storage", onStorage);
    setComposerSkillSource(null);
    for (const off of pushes.values()) off();
    pushes.clear();
    seen.clear();
  };
}
