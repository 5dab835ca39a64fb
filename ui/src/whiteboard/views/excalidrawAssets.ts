// The drawing library loads its fonts from the page's own assets (copied
// there by the build) instead of a network address the page may not reach.

declare global {
  interface Window {
    EXCALIDRAW_ASSET_PATH?: string | string[];
  }
}

if (typeof window !== "undefined") window.EXCALIDRAW_ASSET_PATH = new URL("/excalidraw/", window.location.href).href;

export {};
