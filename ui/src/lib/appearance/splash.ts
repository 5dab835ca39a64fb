// The boot splash covers the page until the first render is on screen.

import { startWindowGlassSync } from "./theme";

/**
 * Call once the first render has been committed. The splash's "dismissed"
 * mark makes this run once per page, whoever calls it.
 */
export function dismissBootSplash(): void {
  const splash = document.getElementById("boot-splash");
  if (!splash || splash.dataset.dismissed === "1") return;
  splash.dataset.dismissed = "1";
  const frame = (callback: () => void) =>
    typeof requestAnimationFrame === "function" ? requestAnimationFrame(callback) : setTimeout(callback, 16);
  frame(() =>
    frame(() => {
      startWindowGlassSync();
      splash.classList.add("boot-splash-out");
      setTimeout(() => {
        splash.remove();
        performance.mark("orvex:ui-ready");
        try {
          performance.measure("orvex:navigation-to-ui", { start: 0, end: "orvex:ui-ready" });
        } catch {
          // A page without navigation timing keeps its marks only.
        }
      }, 180);
    }),
  );
}
