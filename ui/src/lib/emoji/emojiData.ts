// The emojibase English data set turned into the picker library's shape,
// filtered to the emoji this machine renders. Loaded as lazy modules of the
// bundle the first time a picker opens; never fetched from the network.

import type { EmojiData } from "frimousse";

export const EMOJI_FONT_STACK =
  "'Apple Color Emoji', 'Noto Color Emoji', 'Twemoji Mozilla', 'Android Emoji', 'Segoe UI Emoji', 'Segoe UI Symbol', EmojiSymbols, sans-serif";

export const SKIN_TONES = ["light", "medium-light", "medium", "medium-dark", "dark"] as const;
export type SkinToneName = (typeof SKIN_TONES)[number];

interface EmojibaseSkin {
  emoji: string;
  tone?: number | number[];
}
export interface EmojibaseEmoji {
  emoji: string;
  label: string;
  group?: number;
  subgroup?: number;
  version: number;
  tags?: string[];
  skins?: EmojibaseSkin[];
}
export interface EmojibaseMessages {
  groups: Array<{ key: string; message: string; order: number }>;
  subgroups: Array<{ key: string; message: string; order: number }>;
  skinTones: Array<{ key: string; message: string }>;
}

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
const COMPONENT_GROUP = 2;

export function toPickerData(emojis: readonly EmojibaseEmoji[], messages: EmojibaseMessages): EmojiData {
  const flagSubgroup = messages.subgroups.find((subgroup) => subgroup.key === "country-flag")?.order;
  const skinTones = Object.fromEntries(
    messages.skinTones.map((tone) => [tone.key, capitalise(tone.message)]),
  ) as EmojiData["skinTones"];
  return {
    locale: "en",
    categories: messages.groups
      .filter((group) => group.key !== "component")
      .map((group) => ({ index: group.order, label: capitalise(group.message) })),
    skinTones,
    emojis: emojis
      .filter((entry) => typeof entry.group === "number" && entry.group !== COMPONENT_GROUP)
      .map((entry) => {
        const single = (entry.skins ?? []).filter((skin) => typeof skin.tone === "number");
        const multi = (entry.skins ?? []).filter((skin) => Array.isArray(skin.tone)).map((skin) => skin.emoji);
        const skins = single.length
          ? (Object.fromEntries(single.map((skin) => [SKIN_TONES[(skin.tone as number) - 1], skin.emoji])) as Record<
              SkinToneName,
              string
            >)
          : undefined;
        return {
          emoji: entry.emoji,
          category: entry.group as number,
          version: entry.version,
          label: capitalise(entry.label),
          tags: entry.tags ?? [],
          ...(flagSubgroup !== undefined && entry.subgroup === flagSubgroup ? { countryFlag: true as const } : {}),
          ...(skins ? { skins } : {}),
          ...(multi.length ? { aliases: multi } : {}),
        };
      }),
  };
}

/** Whether this machine draws the emoji as one colour glyph (a colour glyph ignores the fill). */
export function emojiRenders(emoji: string, context?: CanvasRenderingContext2D | null): boolean {
  let ctx = context;
  if (ctx === undefined) {
    try {
      ctx = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
    } catch {
      ctx = null;
    }
  }
  if (!ctx) return true;
  const size = 2;
  ctx.canvas.width = size;
  ctx.canvas.height = size;
  ctx.font = `${size}px ${EMOJI_FONT_STACK}`;
  ctx.textBaseline = "middle";
  if (ctx.measureText(emoji).width >= size * 2) return false;
  ctx.fillStyle = "#00f";
  ctx.fillText(emoji, 0, 0);
  const blue = ctx.getImageData(0, 0, size, size).data;
  ctx.clearRect(0, 0, size, size);
  ctx.fillStyle = "#f00";
  ctx.fillText(emoji, 0, 0);
  const red = ctx.getImageData(0, 0, size, size).data;
  for (let i = 0; i < size * size * 4; i += 4) {
    if (blue[i] !== red[i] || blue[i + 1] !== red[i + 1] || blue[i + 2] !== red[i + 2]) return false;
  }
  return true;
}

/** Leaves out emoji newer than the highest version this machine renders, and flags when they do not render. */
export function filterSupported(data: EmojiData, renders: (emoji: string) => boolean = emojiRenders): EmojiData {
  const firstOfVersion = new Map<number, string>();
  for (const entry of data.emojis) if (!firstOfVersion.has(entry.version)) firstOfVersion.set(entry.version, entry.emoji);
  const versions = [...firstOfVersion.keys()].sort((a, b) => b - a);
  const supported = versions.find((version) => renders(firstOfVersion.get(version)!)) ?? versions.at(-1) ?? 0;
  const flags = renders("🇪🇺");
  return {
    ...data,
    emojis: data.emojis.filter((entry) => entry.version <= supported && (!entry.countryFlag || flags)),
  };
}

let loading: Promise<EmojiData> | null = null;

type Loader = () => Promise<{ emojis: EmojibaseEmoji[]; messages: EmojibaseMessages }>;

const bundledLoader: Loader = async () => {
  const [emojis, messages] = await Promise.all([
    import("emojibase-data/en/data.json"),
    import("emojibase-data/en/messages.json"),
  ]);
  return {
    emojis: (emojis.default ?? emojis) as unknown as EmojibaseEmoji[],
    messages: (messages.default ?? messages) as unknown as EmojibaseMessages,
  };
};

let loader: Loader = bundledLoader;

/** Test hook: replaces where the data comes from (null restores the bundled modules). */
export function setEmojiDataLoader(next: Loader | null): void {
  loader = next ?? bundledLoader;
  loading = null;
}

/** The picker data, loaded once per page; a failed load is forgotten so the next open tries again. */
export function loadEmojiData(): Promise<EmojiData> {
  if (!loading) {
    const attempt = loader().then(({ emojis, messages }) => filterSupported(toPickerData(emojis, messages)));
    loading = attempt;
    attempt.catch((error) => {
      if (loading === attempt) loading = null;
      console.error("Could not load the emoji data", error);
    });
  }
  return loading;
}
