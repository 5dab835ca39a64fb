// The icon picker: the free Hugeicons, loaded on first use, searched by
// words; Enter or a click inserts the icon.

import { useEffect, useMemo, useRef, useState } from "react";
import { MAX_ICON_RESULTS, iconSvg, iconsOf, searchIcons, type SheetIcon } from "../icons";

let loading: Promise<SheetIcon[]> | null = null;
function loadIcons(): Promise<SheetIcon[]> {
  loading ??= import("@hugeicons/core-free-icons").then((m) => iconsOf(m as unknown as Record<string, unknown>)).catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}

export function IconPicker({ colour, onPick, onClose }: { colour: string; onPick(icon: SheetIcon): void; onClose(): void }) {
  const [icons, setIcons] = useState<SheetIcon[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let live = true;
    loadIcons().then(
      (list) => live && setIcons(list),
      (e: unknown) => live && setError(e instanceof Error ? e.message : String(e)),
    );
    const outside = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    window.addEventListener("mousedown", outside, true);
    return () => {
      live = false;
      window.removeEventListener("mousedown", outside, true);
    };
  }, [onClose]);
  const found = useMemo(() => (icons ? searchIcons(icons, query) : []), [icons, query]);
  const footer = !icons ? "" : query.trim() ? `${found.length}${found.length === MAX_ICON_RESULTS ? "+" : ""} matches` : `${icons.length} free icons`;
  return (
    <div ref={ref} className="whiteboard-icon-picker" role="dialog" aria-label="Insert icon" data-icon-picker>
      <input
        autoFocus
        placeholder="Search Hugeicons"
        aria-label="Search Hugeicons"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Escape") onClose();
          if (e.key === "Enter" && found[0]) onPick(found[0]);
        }}
      />
      {error ? (
        <div className="whiteboard-icon-status whiteboard-error">Couldn't load the icons: {error}</div>
      ) : !icons ? (
        <div className="whiteboard-icon-status">Loading icons…</div>
      ) : found.length === 0 ? (
        <div className="whiteboard-icon-status">No icons match "{query}".</div>
      ) : (
        <div className="whiteboard-icon-grid">
          {found.map((icon) => (
            <button key={icon.label} type="button" title={icon.label} aria-label={icon.label} onClick={() => onPick(icon)} dangerouslySetInnerHTML={{ __html: iconSvg(icon, "currentColor") }} />
          ))}
        </div>
      )}
      {icons && <div className="whiteboard-icon-footer">{footer} · uses the current stroke colour</div>}
    </div>
  );
}

/** The icon as an image element's file: an SVG data address. */
export function iconDataUrl(icon: SheetIcon, colour: string): string {
  return `data:image/svg+xml;base64,${btoa(unescape(encodeURIComponent(iconSvg(icon, colour))))}`;
}
