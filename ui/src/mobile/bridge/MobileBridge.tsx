// Mounted once by a workspace window's root for the window's lifetime: its
// bridge to the phone link runs while it is mounted.

import { useEffect } from "react";
import { startMobileBridge, type BridgeDeps } from "./mobileBridge";

export function MobileBridge({ deps }: { deps: BridgeDeps }): null {
  useEffect(() => {
    const bridge = startMobileBridge(deps);
    return () => bridge.stop();
  }, [deps]);
  return null;
}
