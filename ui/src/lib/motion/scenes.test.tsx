import { act, render } from "@testing-library/react";
import { astraStars, astraSun, astraTwinkles, opusMotes, opusNotes, opusStage, staffY } from "./scenes";
import { WelcomeScene } from "./WelcomeScene";

describe("welcome scene layouts", () => {
  it("places twinkles, stars and motes by their formulas", () => {
    const twinkles = astraTwinkles();
    expect(twinkles).toHaveLength(36);
    expect(twinkles[1]).toMatchObject({ x: 40, y: 27, cross: false });
    expect(twinkles[1].delay).toBeCloseTo(0.2 + 7 * 0.12);
    expect(twinkles.filter((t) => t.cross)).toHaveLength(6);
    const stars = astraStars();
    expect(stars).toHaveLength(38);
    expect(stars[9]).toMatchObject({ length: 190, width: 2, brightness: 0.95 });
    expect(stars[1]).toMatchObject({ x: 45, y: 7, length: 68, width: 1, brightness: 0.5 });
    const motes = opusMotes();
    expect(motes).toHaveLength(26);
    expect(motes[1]).toMatchObject({ x: 45, y: 49, size: 3, ring: false, drift: 9 });
    expect(motes[2].drift).toBe(-12);
  });

  it("sizes the sun and the stage", () => {
    const big = astraSun(1200, 900);
    expect([big.size, Math.round(big.x), big.y]).toEqual([86, 984, 120]);
    const small = astraSun(300, 200);
    expect([small.size, Math.round(small.x), small.y]).toEqual([46, 246, 58]);
    expect(opusStage({ width: 800, height: 600 }, { top: 300, bottom: 420 })).toEqual({ top: 420, height: 180 });
    expect(opusStage({ width: 800, height: 600 }, { top: 400, bottom: 520 })).toEqual({ top: 160, height: 240 });
    expect(opusStage({ width: 800, height: 600 }, null)).toEqual({ top: 330, height: 270 });
  });

  it("shrinks notes along the staff and curves the lines", () => {
    const notes = opusNotes(600, 200);
    expect(notes).toHaveLength(10);
    expect(notes[0].size).toBeCloseTo(12.6 * (1 - 0.84 * 0.06));
    expect(notes.map((n) => n.stemDown)).toEqual([false, false, true, false, true, true, true, true, true, false]);
    expect(staffY(1, 0, 200)).toBeCloseTo(84);
  });
});

describe("welcome scene", () => {
  it("ends by its timer and replays on the next switch", () => {
    vi.useFakeTimers();
    window.matchMedia = ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} })) as never;
    const ended = vi.fn();
    const view = render(<WelcomeScene scene="astra" playKey={1} paneWidth={800} paneHeight={600} onEnd={ended} />);
    expect(view.container.querySelector(".astra-welcome")).not.toBeNull();
    act(() => void vi.advanceTimersByTime(7600));
    expect(view.container.innerHTML).toBe("");
    expect(ended).toHaveBeenCalledTimes(1);
    view.rerender(<WelcomeScene scene="opus" playKey={2} paneWidth={800} paneHeight={600} onEnd={ended} />);
    expect(view.container.querySelector(".opus-welcome")).not.toBeNull();
    vi.useRealTimers();
  });

  it("ends at once when reduced motion switches on", () => {
    let listener: (() => void) | null = null;
    const query = {
      matches: false,
      media: "",
      addEventListener: (_: string, l: () => void) => (listener = l),
      removeEventListener() {},
    };
    window.matchMedia = (() => query) as never;
    const view = render(<WelcomeScene scene="astra" playKey={1} paneWidth={800} paneHeight={600} />);
    expect(view.container.querySelector(".astra-welcome")).not.toBeNull();
    query.matches = true;
    act(() => listener?.());
    expect(view.container.innerHTML).toBe("");
  });
});
