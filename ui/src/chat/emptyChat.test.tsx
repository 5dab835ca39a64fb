import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { setProjectLabel } from "../projects";
import { EmptyChat } from "./EmptyChat";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("empty chat", () => {
  it.each([
    ["a project folder", "/w/orvex-app", "What should we work on in orvex-app?"],
    ["a Windows project folder", "C:\\code\\shop", "What should we work on in shop?"],
    ["no folder", "", "What should we work on?"],
    ["the home folder", "~", "What should we work on?"],
  ])("greets %s", (_, cwd, heading) => {
    const view = render(<EmptyChat cwd={cwd} />);
    expect(view.getByRole("heading").textContent).toBe(heading);
    expect(view.container.querySelector("[data-idle-arcade-slot]")).not.toBeNull();
  });

  it("names the project by its label when it has one", () => {
    setProjectLabel("/w/orvex-app", "Front end");
    expect(render(<EmptyChat cwd="/w/orvex-app" />).getByRole("heading").textContent).toBe("What should we work on in Front end?");
  });

  it("shows the owner's notice instead of the greeting", () => {
    const view = render(<EmptyChat cwd="/w/orvex-app" notice={{ title: "Limit reached", body: "Pick another model to go on." }} />);
    expect(view.getByRole("heading").textContent).toBe("Limit reached");
    expect(view.container.querySelector("[data-empty-chat-notice] p")?.textContent).toBe("Pick another model to go on.");
    expect(view.queryByText(/What should we work on/)).toBeNull();
  });

  it.each([
    ["plays by default", {}, undefined, true],
    ["stays away from a background picture", { picture: true }, undefined, false],
    ["stays away when its preference is off", {}, "false", false],
  ])("the idle arcade %s", (_, props, stored, shown) => {
    if (stored) localStorage.setItem("orvex.gridArcadeEnabled", stored);
    const view = render(<EmptyChat cwd="/w/orvex-app" {...props} />);
    expect(!!view.container.querySelector("[data-idle-arcade-slot] [data-idle-arcade]")).toBe(shown);
  });
});
