// A page's view of one preference: read when shown, written on change, and
// following writes made elsewhere (this window's events, other windows').

import { useCallback, useEffect, useState } from "react";

interface PreferenceLike<T> {
  load(): T;
  save(value: T): void;
  subscribe(listener: (value: T) => void): () => void;
}

export function usePreference<T>(pref: PreferenceLike<T>): [T, (value: T) => void] {
  const [value, setValue] = useState<T>(() => pref.load());
  useEffect(() => {
    setValue(pref.load());
    return pref.subscribe(() => setValue(pref.load()));
  }, [pref]);
  const change = useCallback(
    (next: T) => {
      pref.save(next);
      setValue(pref.load());
    },
    [pref],
  );
  return [value, change];
}
