// What an orvo's empty chat says in place of the session greeting: what it
// can see, by its projects' names, or where to give it projects.

import { projectLabel } from "../projects";
import { orvoDisplayName, type OrvoEntry } from "./roster";

const list = new Intl.ListFormat("en", { style: "long", type: "conjunction" });

export function orvoGreeting(entry: OrvoEntry): { title: string; body: string } {
  const names = [...new Set(entry.projects.map((p) => projectLabel(p)).filter(Boolean))];
  const body = names.length
    ? `I can see every session, note and folder in ${list.format(names)}. Ask what’s going on, or hand me work.`
    : "Add the projects I should work on in my settings, or just ask me something.";
  return { title: orvoDisplayName(entry), body };
}
