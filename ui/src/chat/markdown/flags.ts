// The transcript's display flags and preferences as React state that follows their changes.

import { prefs } from "../../lib/preferences";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";

export type DisplayFlag = "pacedReveal" | "codeWrap" | "continueMode";

export { usePreferenceValue as usePreference };

export const useFlag = (name: DisplayFlag): boolean => usePreferenceValue(prefs[name]);
