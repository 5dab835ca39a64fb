// The transcript's display flags as React state that follows their changes.

import { useEffect, useState } from "react";
import { prefs } from "../../lib/preferences";

export type DisplayFlag = "pacedReveal" | "codeWrap" | "continueMode";

export function useFlag(name: DisplayFlag): boolean {
  const pref = prefs[name];
  const [value, setValue] = useState(() => pref.load());
  useEffect(() => {
    setValue(pref.load());
    return pref.subscribe(setValue);
  }, [pref]);
  return value;
}
