import { describe, expect, it } from "vitest";
import { orvoGreeting } from "./greeting";
import type { OrvoEntry } from "./roster";

const entry = (projects: string[]): OrvoEntry => ({ id: "o1", name: "Nova", mascot: "invader", color: "#3b82f6", projects }) as OrvoEntry;

describe("an orvo's greeting", () => {
  it.each([
    [[], "Add the projects I should work on in my settings, or just ask me something."],
    [["/w/app"], "I can see every session, note and folder in app. Ask what’s going on, or hand me work."],
    [["/w/app", "/w/lib", "/w/site"], "I can see every session, note and folder in app, lib, and site. Ask what’s going on, or hand me work."],
  ])("for the projects %j", (projects, body) => {
    expect(orvoGreeting(entry(projects))).toEqual({ title: "Nova", body });
  });
});
