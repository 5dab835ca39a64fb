// The explorer's name input rules and its type-ahead over visible rows.

export interface NameCheck {
  kind: "error" | "warning";
  /** The message, with `name` to be shown in bold where it stands. */
  text: string;
  name?: string;
  /** The empty-name error shows only after Enter. */
  empty?: boolean;
}

/** The typed text with leading and trailing tabs and trailing slashes removed. */
export const cleanName = (text: string): string => text.replace(/^\t+|\t+$/g, "").replace(/[\\/]+$/, "").replace(/\t+$/, "");

/** The first problem of a typed name among its folder's other entries, or null. */
export function checkName(text: string, siblings: readonly string[]): NameCheck | null {
  const name = cleanName(text);
  if (name.trim() === "") return { kind: "error", text: "A file or folder name must be provided.", empty: true };
  if (name.startsWith("/") || name.startsWith("\\")) return { kind: "error", text: "A file or folder name cannot start with a slash." };
  const lower = name.toLowerCase();
  if (siblings.some((s) => s.toLowerCase() === lower)) {
    return { kind: "error", name, text: `A file or folder ${name} already exists at this location. Please choose a different name.` };
  }
  const pieces = name.split(/[\\/]/).filter((p) => p !== "");
  if (pieces.some((p) => p.trim() === "" || p === "." || p === ".." || p.length > 255)) {
    return { kind: "error", name, text: `The name ${name} is not valid as a file or folder name. Please choose a different name.` };
  }
  if (pieces.some((p) => p !== p.trim())) return { kind: "warning", text: "Leading or trailing whitespace detected in file or folder name." };
  return null;
}

export const TYPE_AHEAD_MS = 700;

/** Type-ahead over row names: keys within 700 ms form one text. */
export class TypeAhead {
  private text = "";
  private last = -Infinity;

  /**
   * The index of the row to select after `key`, given the names of the rows
   * (index 0 being the root, never chosen) and the current index; null when none matches.
   */
  press(key: string, names: readonly string[], current: number, now: number): number | null {
    this.text = now - this.last <= TYPE_AHEAD_MS ? this.text + key.toLowerCase() : key.toLowerCase();
    this.last = now;
    const text = this.text;
    const same = [...text].every((c) => c === text[0]);
    const n = names.length;
    const starts = (i: number, prefix: string) => i > 0 && names[i].toLowerCase().startsWith(prefix);
    if (same) {
      for (let step = 1; step <= n; step++) {
        const i = (current + step) % n;
        if (starts(i, text[0])) return i;
      }
      return null;
    }
    for (let step = 0; step < n; step++) {
      const i = (Math.max(current, 0) + step) % n;
      if (starts(i, text)) return i;
    }
    return null;
  }
}
