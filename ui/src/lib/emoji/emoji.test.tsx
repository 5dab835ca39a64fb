import { act, fireEvent, render } from "@testing-library/react";
import emojis from "emojibase-data/en/data.json";
import messages from "emojibase-data/en/messages.json";
import { filterSupported, loadEmojiData, setEmojiDataLoader, toPickerData, type EmojibaseEmoji } from "./emojiData";
import { nextSkinTone, readRecentEmoji, readSkinTone, rememberEmoji, writeSkinTone } from "./emojiStorage";
import EmojiPickerPopover from "./EmojiPickerPopover";

const data = toPickerData(emojis as unknown as EmojibaseEmoji[], messages);

beforeEach(() => localStorage.clear());

describe("emoji data", () => {
  it("takes the picker library's shape from the English set", () => {
    expect(data.locale).toBe("en");
    expect(data.categories.some((category) => category.label === "Components")).toBe(false);
    expect(data.categories[0]).toEqual({ index: 0, label: "Smileys & emotion" });
    expect(data.skinTones.light).toBe("Light skin tone");
    expect(data.emojis.every((entry) => entry.category !== 2)).toBe(true);
    const wave = data.emojis.find((entry) => entry.emoji === "👋")!;
    expect(wave.label).toBe("Waving hand");
    expect(wave.skins?.dark).toBe("👋🏿");
    const handshake = data.emojis.find((entry) => entry.emoji === "🤝")!;
    expect(handshake.aliases?.length).toBeGreaterThan(0);
    expect(data.emojis.find((entry) => entry.label === "Flag: Germany")?.countryFlag).toBe(true);
  });

  it("leaves out versions the machine does not render, and flags when they fail", () => {
    const maxVersion = Math.max(...data.emojis.map((entry) => entry.version));
    const newest = data.emojis.find((entry) => entry.version === maxVersion)!.emoji;
    const filtered = filterSupported(data, (emoji) => emoji !== newest && emoji !== "🇪🇺");
    expect(filtered.emojis.some((entry) => entry.version === maxVersion)).toBe(false);
    expect(filtered.emojis.some((entry) => entry.countryFlag)).toBe(false);
    expect(filterSupported(data, () => true).emojis).toHaveLength(data.emojis.length);
    const lowest = Math.min(...data.emojis.map((entry) => entry.version));
    expect(filterSupported(data, () => false).emojis.every((entry) => entry.version <= lowest)).toBe(true);
  });

  it("retries after a failed load and then keeps the result", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let attempts = 0;
    setEmojiDataLoader(async () => {
      attempts += 1;
      if (attempts === 1) throw new Error("chunk failed");
      return { emojis: emojis as unknown as EmojibaseEmoji[], messages };
    });
    await expect(loadEmojiData()).rejects.toThrow("chunk failed");
    const first = await loadEmojiData();
    expect(await loadEmojiData()).toBe(first);
    expect(attempts).toBe(2);
    setEmojiDataLoader(null);
    error.mockRestore();
  });
});

describe("recent emoji and skin tone", () => {
  it("keeps sixteen, newest first, without duplicates", () => {
    for (let i = 0; i < 17; i++) rememberEmoji(String.fromCodePoint(0x1f600 + i));
    expect(readRecentEmoji()).toHaveLength(16);
    expect(readRecentEmoji()).not.toContain("😀");
    rememberEmoji("😅");
    expect(readRecentEmoji()[0]).toBe("😅");
    expect(readRecentEmoji().filter((emoji) => emoji === "😅")).toHaveLength(1);
    localStorage.setItem("orvex.recentEmoji", '{"not":"a list"}');
    expect(readRecentEmoji()).toEqual([]);
    localStorage.setItem("orvex.recentEmoji", '["😀", 3, null]');
    expect(readRecentEmoji()).toEqual(["😀"]);
  });

  it("cycles the skin tone and removes the key for none", () => {
    const seen = ["none"];
    let tone = readSkinTone();
    for (let i = 0; i < 6; i++) seen.push((tone = nextSkinTone(tone)));
    expect(seen).toEqual(["none", "light", "medium-light", "medium", "medium-dark", "dark", "none"]);
    writeSkinTone("medium");
    expect(localStorage.getItem("orvex.emojiSkinTone")).toBe("medium");
    writeSkinTone("none");
    expect(localStorage.getItem("orvex.emojiSkinTone")).toBeNull();
    localStorage.setItem("orvex.emojiSkinTone", "purple");
    expect(readSkinTone()).toBe("none");
  });
});

describe("picker", () => {
  beforeAll(() => {
    globalThis.ResizeObserver ??= class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
  });

  it("shows Loading… until the data arrives and picks from the recent row", async () => {
    let release!: () => void;
    setEmojiDataLoader(
      () =>
        new Promise((resolve) => {
          release = () => resolve({ emojis: emojis as unknown as EmojibaseEmoji[], messages });
        }),
    );
    rememberEmoji("🎉");
    const picked: string[] = [];
    const view = render(<EmojiPickerPopover anchor={{ x: 10, y: 10 }} onPick={(emoji) => picked.push(emoji)} />);
    expect(view.getByText("Loading…")).toBeTruthy();
    expect(view.getByPlaceholderText("Search emoji")).toBeTruthy();
    expect(view.getByText("Recent")).toBeTruthy();
    fireEvent.click(view.getByText("🎉"));
    expect(picked).toEqual(["🎉"]);
    const skin = view.getByLabelText("Change skin tone");
    fireEvent.click(skin);
    expect(localStorage.getItem("orvex.emojiSkinTone")).toBe("light");
    expect(skin.textContent).toBe("✋🏻");
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    await act(async () => release());
    view.unmount();
    setEmojiDataLoader(null);
  });
});
