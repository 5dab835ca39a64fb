// Keyboard steps over a list of options some of which are disabled.

/** The next enabled index from `from` in the direction, or `from` itself at the ends. */
export function nextEnabledIndex(options: ReadonlyArray<{ disabled?: boolean }>, from: number, direction: 1 | -1): number {
  for (let i = from + direction; i >= 0 && i < options.length; i += direction) {
    if (!options[i].disabled) return i;
  }
  return Math.max(0, Math.min(from, options.length - 1));
}

/** A plain step that stops at the ends (for lists without disabled entries). */
export function stepWithin(length: number, from: number, direction: 1 | -1): number {
  if (length === 0) return 0;
  return Math.max(0, Math.min(length - 1, from + direction));
}
