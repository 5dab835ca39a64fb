// The emoji picker is its own chunk, loaded the first time a composer opens it.

import { lazy, Suspense } from "react";
import type { EmojiPickerPopoverProps } from "./EmojiPickerPopover";

const LazyPicker = lazy(() => import("./EmojiPickerPopover"));

export function EmojiPickerPopover(props: EmojiPickerPopoverProps) {
  return (
    <Suspense fallback={null}>
      <LazyPicker {...props} />
    </Suspense>
  );
}

export type { EmojiPickerPopoverProps };
export { loadEmojiData, filterSupported, toPickerData, emojiRenders } from "./emojiData";
export { nextSkinTone, readRecentEmoji, readSkinTone, rememberEmoji, writeSkinTone } from "./emojiStorage";
