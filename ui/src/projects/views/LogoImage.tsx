// A project's or group's logo from the logo store, with the store's version
// in its address so a changed logo loads again when the change is announced;
// the fallback icon without a logo, or when the image does not load.

import { useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { LOGOS_EVENT } from "../decor";
import { currentLogoVersion, projectLogoUrl } from "../logos";

function subscribeLogos(listener: () => void): () => void {
  window.addEventListener(LOGOS_EVENT, listener);
  return () => window.removeEventListener(LOGOS_EVENT, listener);
}

export interface LogoImageProps {
  /** The stored logo's path; none shows the fallback. */
  path: string | null | undefined;
  className?: string;
  size?: number;
  fallback: ReactNode;
}

export function LogoImage({ path, className, size, fallback }: LogoImageProps) {
  const version = useSyncExternalStore(subscribeLogos, currentLogoVersion);
  const [failed, setFailed] = useState<string | null>(null);
  const src = path ? projectLogoUrl(path) : "";
  // A new address (another logo, or the same one changed) gets its own try.
  useEffect(() => setFailed(null), [src, version]);
  if (!path || failed === src) return <>{fallback}</>;
  return <img className={className} src={src} width={size} height={size} alt="" draggable={false} data-logo-image onError={() => setFailed(src)} />;
}
