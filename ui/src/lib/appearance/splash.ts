// The boot splash covers the page until the first render is on screen.

import { startWindowGlassSync } from "./theme";

let dismissed = false;

/** Call once the first render has been committed. */
export function dismissBootSplash(): void {
  if (dismissed) return;
  dismissed = true;
  const frame = (callback: () => void) =>
    typeof requestAnimationFrame === "function" ? requestAnimationFrame(callback) : setTimeout(callback, 16);
  frame(() =>
    frame(() => {
      startWindowGlassSync();
      const splash = document.getElementById("boot-splash");
      if (!splash) return;
      splash.classList.add("boot-splash-out");
      setTimeout(() => splash.remove(), 180);
    }),
  );
}
