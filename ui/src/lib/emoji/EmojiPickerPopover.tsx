// The composers' emoji picker: a popover holding a searchable, categorised grid
// with recent emoji, a category jump bar and a skin-tone switch.

import { EmojiPicker, type EmojiData } from "frimousse";
import { useEffect, useMemo, useRef, useState } from "react";
import { Search } from "../icons";
import { Popover, type DismissReason, type PopoverAnchor } from "../popover";
import { EMOJI_FONT_STACK, loadEmojiData } from "./emojiData";
import {
  nextSkinTone,
  readRecentEmoji,
  readSkinTone,
  rememberEmoji,
  RECENT_SHOWN,
  writeSkinTone,
  type SkinToneChoice,
} from "./emojiStorage";

export interface EmojiPickerPopoverProps {
  anchor: PopoverAnchor;
  onPick: (emoji: string) => void;
  onDismiss?: (reason: DismissReason) => void;
}

const COLUMNS = 8;
const CATEGORY_GLYPHS = ["😀", "👋", "🐻", "🍔", "🚗", "⚽", "💡", "🔣", "🏳️"];
const SKIN_HANDS: Record<SkinToneChoice, string> = {
  none: "✋",
  light: "✋🏻",
  "medium-light": "✋🏼",
  medium: "✋🏽",
  "medium-dark": "✋🏾",
  dark: "✋🏿",
};
const emojiFont = { fontFamily: EMOJI_FONT_STACK };

function categoryOffsets(data: EmojiData | null): number[] {
  if (!data) return [];
  const counts = new Map<number, number>();
  for (const entry of data.emojis) counts.set(entry.category, (counts.get(entry.category) ?? 0) + 1);
  const rowsBefore: number[] = [];
  let rows = 0;
  for (const category of data.categories) {
    const count = counts.get(category.index) ?? 0;
    if (!count) continue;
    rowsBefore.push(rows);
    rows += Math.ceil(count / COLUMNS);
  }
  return rowsBefore;
}

export default function EmojiPickerPopover({ anchor, onPick, onDismiss }: EmojiPickerPopoverProps) {
  const [recent, setRecent] = useState(readRecentEmoji);
  const [skinTone, setSkinTone] = useState<SkinToneChoice>(readSkinTone);
  const [search, setSearch] = useState("");
  const [data, setData] = useState<EmojiData | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const viewportRef = useRef<HTMLDivElement>(null);

  const resolve = useMemo(
    () => () =>
      loadEmojiData().then((loaded) => {
        setData(loaded);
        return loaded;
      }),
    [],
  );

  useEffect(() => {
    const frame = requestAnimationFrame(() => searchRef.current?.focus({ preventScroll: true }));
    return () => cancelAnimationFrame(frame);
  }, []);

  const pick = (emoji: string) => {
    setRecent(rememberEmoji(emoji));
    onPick(emoji);
  };

  const cycleSkinTone = () => {
    const next = nextSkinTone(skinTone);
    writeSkinTone(next);
    setSkinTone(next);
  };

  const offsets = useMemo(() => categoryOffsets(data), [data]);
  const jumpTo = (index: number) => {
    const root = rootRef.current;
    const viewport = viewportRef.current;
    if (!root || !viewport || offsets[index] === undefined) return;
    const style = getComputedStyle(root);
    const row = Number.parseFloat(style.getPropertyValue("--frimousse-row-height")) || 32;
    const header = Number.parseFloat(style.getPropertyValue("--frimousse-category-header-height")) || 28;
    viewport.scrollTo({ top: index * header + offsets[index] * row, behavior: "instant" as ScrollBehavior });
  };

  const searching = search.trim() !== "";
  const shownRecent = recent.slice(0, RECENT_SHOWN);

  return (
    <Popover anchor={anchor} side="top" align="start" gap={6} width={282} onDismiss={onDismiss}>
      <EmojiPicker.Root
        ref={rootRef}
        data-emoji-picker=""
        className="emoji-picker flex h-[24rem] flex-col font-sans"
        locale="en"
        columns={COLUMNS}
        sticky={false}
        skinTone={skinTone}
        resolveEmojiData={resolve}
        onEmojiSelect={(emoji) => pick(emoji.emoji)}
      >
        <div className="px-2 pt-2">
          <label className="emoji-picker-search relative flex h-8 items-center rounded-md border border-content/10 bg-content/5">
            <Search size={14} className="pointer-events-none absolute left-2 text-content/45" />
            <EmojiPicker.Search
              ref={searchRef}
              placeholder="Search emoji"
              aria-label="Search emoji"
              className="h-full w-full appearance-none bg-transparent pl-7 pr-2 text-[12px] text-content outline-none"
              onChange={(event) => setSearch(event.target.value)}
            />
          </label>
        </div>
        {!searching && shownRecent.length > 0 && (
          <div className="px-2 pt-2">
            <div className="px-1 pb-1 text-[11px] font-medium text-content/45">Recent</div>
            <div className="flex">
              {shownRecent.map((emoji) => (
                <button
                  key={emoji}
                  type="button"
                  className="emoji-picker-button flex h-8 w-8 items-center justify-center rounded-md text-[20px] hover:bg-content/10"
                  style={emojiFont}
                  onClick={() => pick(emoji)}
                >
                  {emoji}
                </button>
              ))}
            </div>
          </div>
        )}
        <EmojiPicker.Viewport ref={viewportRef} className="relative min-h-0 flex-1 px-2 outline-none">
          <EmojiPicker.Loading className="absolute inset-0 flex items-center justify-center text-[12px] text-content/45">
            Loading…
          </EmojiPicker.Loading>
          <EmojiPicker.Empty className="absolute inset-0 flex items-center justify-center text-[12px] text-content/45">
            No emoji found
          </EmojiPicker.Empty>
          <EmojiPicker.List
            className="select-none pb-1"
            components={{
              CategoryHeader: ({ category, ...props }) => (
                <div {...props} className="flex h-7 items-end px-1 pb-1 text-[11px] font-medium text-content/45">
                  {category.label}
                </div>
              ),
              Row: ({ children, ...props }) => (
                <div {...props} className="flex h-8">
                  {children}
                </div>
              ),
              Emoji: ({ emoji, ...props }) => (
                <button
                  {...props}
                  title={emoji.label}
                  className={`emoji-picker-button flex h-8 w-8 items-center justify-center rounded-md text-[20px] ${
                    emoji.isActive ? "bg-content/10" : ""
                  }`}
                  style={emojiFont}
                >
                  {emoji.emoji}
                </button>
              ),
            }}
          />
        </EmojiPicker.Viewport>
        <div className="flex h-10 shrink-0 items-center gap-0.5 border-t border-content/10 px-2">
          {searching ? (
            <EmojiPicker.ActiveEmoji>
              {({ emoji }) => (
                <span className="min-w-0 flex-1 truncate text-[12px] text-content/70">
                  {emoji ? emoji.label : "Pick an emoji"}
                </span>
              )}
            </EmojiPicker.ActiveEmoji>
          ) : (
            <div className="flex min-w-0 flex-1">
              {CATEGORY_GLYPHS.map((glyph, index) => (
                <button
                  key={glyph}
                  type="button"
                  aria-label={`Jump to category ${index + 1}`}
                  className="emoji-picker-category flex h-7 w-[25px] items-center justify-center rounded text-[15px] opacity-70 grayscale hover:opacity-100 hover:grayscale-0"
                  style={emojiFont}
                  onClick={() => jumpTo(index)}
                >
                  {glyph}
                </button>
              ))}
            </div>
          )}
          <button
            type="button"
            title="Skin tone"
            aria-label="Change skin tone"
            data-skin-tone={skinTone}
            className="flex h-7 w-7 items-center justify-center rounded text-[16px] hover:bg-content/10"
            style={emojiFont}
            onClick={cycleSkinTone}
          >
            {SKIN_HANDS[skinTone]}
          </button>
        </div>
      </EmojiPicker.Root>
    </Popover>
  );
}
