// A preference as React state: read when mounted, following its changes.

import { useEffect, useState } from "react";

export function usePreferenceValue<T>(pref: { load(): T; subscribe(listener: (value: T) => void): () => void }): T {
  const [value, setValue] = useState(() => pref.load());
  useEffect(() => {
    setValue(pref.load());
    return pref.subscribe(setValue);
  }, [pref]);
  return value;
}
