// Whether a piece of a row fits the width it is given, for views that show a
// shorter form (icons, no hint) when their full one would be cut off.

import { useLayoutEffect, useRef, useState, type RefObject } from "react";

/**
 * The element to measure and whether its full form fits. What the full form
 * needs (`needed`, read from the element while it shows) is remembered, so a
 * shorter form shows until the element is that wide again; a new `key` (the
 * content changed) measures anew.
 */
export function useFitsWidth<T extends HTMLElement>(key: string, needed: (el: T) => number): [RefObject<T | null>, boolean] {
  const element = useRef<T | null>(null);
  const [need, setNeed] = useState(0);
  const [room, setRoom] = useState(Number.POSITIVE_INFINITY);
  const fits = need <= room;
  const full = useRef(fits);
  full.current = fits;
  useLayoutEffect(() => setNeed(0), [key]);
  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    const measure = () => {
      setRoom(el.clientWidth);
      if (full.current) setNeed(needed(el));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  });
  return [element, fits];
}
