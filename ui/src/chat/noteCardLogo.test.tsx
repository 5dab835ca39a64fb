import { afterEach, describe, expect, it } from "vitest";
import { act, render } from "@testing-library/react";
import { setProjectLogo } from "../projects";
import { NoteCard } from "./UserMessage";

afterEach(() => localStorage.clear());

describe("logo images", () => {
  it("marks a note card's source project with its logo, else its pixel icon, and its label", () => {
    const note = { slug: "cache-plan", title: "Cache plan", project: "/work/shop" };
    const { container, rerender } = render(<NoteCard note={note} />);
    const project = () => container.querySelector("[data-note-project]")!;
    expect(project().textContent).toBe("shop");
    expect(project().querySelector("svg.project-mascot")).not.toBeNull();
    act(() => void setProjectLogo("/work/shop", "/data/logos/shop.png"));
    rerender(<NoteCard note={{ ...note }} />);
    expect(project().querySelector("img[data-logo-image]")?.getAttribute("src")).toContain(encodeURIComponent("/data/logos/shop.png"));
    // Embedded, the card names neither the slug nor the project.
    rerender(<NoteCard note={note} embedded />);
    expect(container.querySelector("[data-note-project]")).toBeNull();
    expect(container.textContent).toBe("Note" + "Cache plan");
  });
});
