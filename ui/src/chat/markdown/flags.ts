// The transcript's display flags and preferences as React state that follows their changes.

import { useEffect, useState } from "react";
import { prefs, type Preference } from "../../lib/preferences";

export type DisplayFlag = "pacedReveal" | "codeWrap" | "continueMode";

export function usePreference<T>(pref: Pick<Preference<T>, "load" | "subscribe">): T {
  const [value, setValue] = useState(() => pref.load());
  useEffect(() => {
    setValue(pref.load());
    return pref.subscribe(setValue);
  }, [pref]);
  return value;
}

export const useFlag = (name: DisplayFlag): boolean => usePreference(prefs[name]);
