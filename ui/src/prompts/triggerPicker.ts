// The pickers that a trigger word opens above the composer ("!" for saved
// prompts, "#" for tasks): the list is loaded at the first trigger typed and
// again whenever it changes; the word under the caret filters it; Escape
// dismisses it for that word; Enter or Tab takes the highlighted entry.

import { useCallback, useEffect, useMemo, useState, type KeyboardEvent } from "react";
import { findTriggerToken, type TriggerToken } from "./trigger";

export interface TriggerSource<T, R> {
  trigger: string;
  cached(): T[] | null;
  load(): Promise<T[]>;
  subscribe(onChange: () => void): () => void;
  rank(items: readonly T[], query: string): R[];
  /** The loaded list offers nothing at all (the picker then opens with its help text on an empty query). */
  isEmpty(items: readonly T[]): boolean;
  failure?: string;
}

export interface TriggerPicker<R> {
  open: boolean;
  token: TriggerToken | null;
  matches: R[];
  active: number;
  setActive(i: number): void;
  /** Looks at the field's caret after an input, click, key release or selection. */
  sync(field: HTMLTextAreaElement | null): void;
  /** Handles the key when the picker is open; true when it took it. */
  onKeyDown(e: KeyboardEvent, pick: (match: R, token: TriggerToken) => void): boolean;
  close(): void;
}

export function useTriggerPicker<T, R>(source: TriggerSource<T, R>): TriggerPicker<R> {
  const [items, setItems] = useState<T[] | null>(() => source.cached());
  const [enabled, setEnabled] = useState(false);
  const [token, setToken] = useState<TriggerToken | null>(null);
  const [dismissed, setDismissed] = useState<number | null>(null);
  const [active, setActive] = useState(0);

  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const reload = () =>
      void source.load().then(
        (list) => live && setItems(list),
        (error: unknown) => console.warn(source.failure ?? "Could not load the list:", error),
      );
    reload();
    const off = source.subscribe(reload);
    return () => {
      live = false;
      off();
    };
  }, [enabled, source]);

  const sync = useCallback(
    (field: HTMLTextAreaElement | null) => {
      const next = field && field.selectionStart === field.selectionEnd ? findTriggerToken(field.value, field.selectionStart, source.trigger) : null;
      if (next) setEnabled(true);
      if (next?.start !== dismissed) setDismissed(null);
      setToken((cur) => {
        if (cur?.start !== next?.start || cur?.query !== next?.query) setActive(0);
        return next && next.start === dismissed ? null : next;
      });
    },
    [dismissed, source.trigger],
  );

  const matches = useMemo(() => (items && token ? source.rank(items, token.query) : []), [items, token, source]);
  const open = !!token && !!items && (matches.length > 0 || (source.isEmpty(items) && token.query === ""));

  const onKeyDown = (e: KeyboardEvent, pick: (match: R, token: TriggerToken) => void): boolean => {
    if (!open || !token || e.nativeEvent.isComposing) return false;
    const plain = !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey;
    if ((e.key === "ArrowDown" || e.key === "ArrowUp") && matches.length) {
      e.preventDefault();
      setActive((a) => (a + (e.key === "ArrowDown" ? 1 : -1) + matches.length) % matches.length);
      return true;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      setDismissed(token.start);
      setToken(null);
      return true;
    }
    if ((e.key === "Enter" || e.key === "Tab") && plain && matches.length) {
      e.preventDefault();
      pick(matches[Math.min(active, matches.length - 1)], token);
      setToken(null);
      return true;
    }
    return false;
  };

  return { open, token, matches, active, setActive, sync, onKeyDown, close: () => setToken(null) };
}
