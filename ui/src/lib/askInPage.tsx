// A question drawn by the page itself: the view is mounted over the window
// and taken away once it answers.

import type { ReactNode } from "react";
import { createRoot } from "react-dom/client";

export function askInPage<T>(view: (answer: (value: T) => void) => ReactNode): Promise<T> {
  return new Promise((resolve) => {
    const host = document.createElement("div");
    document.body.appendChild(host);
    const root = createRoot(host);
    root.render(
      view((value) => {
        root.unmount();
        host.remove();
        resolve(value);
      }),
    );
  });
}
