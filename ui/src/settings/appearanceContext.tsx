// The Appearance page's state lives as long as the settings view, so the
// header's "Restore defaults" and the page share it.

import { createContext, useContext, useEffect, useMemo, type ReactNode } from "react";
import { createAppearanceState, type AppearanceState } from "../backgrounds";

const AppearanceStateContext = createContext<AppearanceState | null>(null);

export function AppearanceStateProvider({ children }: { children: ReactNode }) {
  const state = useMemo(() => createAppearanceState(), []);
  useEffect(() => () => state.dispose(), [state]);
  return <AppearanceStateContext.Provider value={state}>{children}</AppearanceStateContext.Provider>;
}

export function useAppearanceActions(): AppearanceState | null {
  return useContext(AppearanceStateContext);
}
