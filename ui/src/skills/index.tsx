// Skills in the front end: the page's skill catalog (file skills merged with
// the built-in one, or the tool's own commands), what feeds the composers'
// "/" picker, and the Skills page of the settings.

import { registerSettingsPage, type SettingsPageProps } from "../settings";
import { installComposerSkills } from "./composerSource";
import { SkillsSettingsPage } from "./views/SkillsSettingsPage";

export * from "./catalog";
export { BUILTIN_SKILL } from "./builtin";
export { SkillsSettingsPage } from "./views/SkillsSettingsPage";

function SkillsPage({ host, header }: SettingsPageProps) {
  return <SkillsSettingsPage cwd={host.cwd} header={header} />;
}

/** Feeds the composers from the catalog and puts the Skills page in the settings. */
export function installSkills(): void {
  installComposerSkills();
  registerSettingsPage("skills", { component: SkillsPage, ownHeader: true });
}
