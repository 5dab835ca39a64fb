import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import { LOGOS_EVENT, setProjectLogo } from "./decor";
import { LogoImage } from "./views/LogoImage";

afterEach(() => localStorage.clear());

describe("logo images", () => {
  it("reloads a logo when a change is announced and falls back without one or when it does not load", () => {
    const { container, rerender } = render(<LogoImage path="/data/logos/a.png" size={12} fallback={<i data-fallback />} />);
    const src = () => container.querySelector("img")?.getAttribute("src") ?? null;
    const first = src()!;
    expect(first).toContain(encodeURIComponent("/data/logos/a.png"));
    act(() => void window.dispatchEvent(new Event(LOGOS_EVENT)));
    expect(src()).not.toBe(first);
    fireEvent.error(container.querySelector("img")!);
    expect(container.querySelector("[data-fallback]")).not.toBeNull();
    // The next announced change tries the image again.
    act(() => void window.dispatchEvent(new Event(LOGOS_EVENT)));
    expect(src()).not.toBeNull();
    rerender(<LogoImage path={null} fallback={<i data-fallback />} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("[data-fallback]")).not.toBeNull();
  });
});
