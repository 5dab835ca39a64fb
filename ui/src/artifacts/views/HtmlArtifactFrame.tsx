// An html artifact in a sandboxed frame on its page of the artifact scheme:
// scripts only, no referrer. The frame takes the application's theme, grows
// to the height its page reports and hands the user's link clicks to the
// web-link opener.

import { useEffect, useRef, useState } from "react";
import { openWebLink } from "../../terminal";
import { artifactPageUrl } from "../client";
import { artifactTheme } from "../theme";

export const INITIAL_FRAME_HEIGHT = 240;
export const MIN_FRAME_HEIGHT = 80;

const isWebAddress = (url: unknown): url is string => typeof url === "string" && /^https?:\/\//i.test(url);

export function HtmlArtifactFrame({ id, title, version }: { id: string; title: string; version: number }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const [shown, setShown] = useState<{ version: number; ready: boolean; height: number | null }>({ version, ready: false, height: null });
  const current = shown.version === version ? shown : { version, ready: false, height: null };
  const [scheme, setScheme] = useState<"light" | "dark">("dark");

  // A revision shows again only once its page is ready.
  useEffect(() => setShown({ version, ready: false, height: null }), [version]);

  useEffect(() => {
    const post = () => {
      const theme = artifactTheme();
      setScheme(theme.scheme);
      frame.current?.contentWindow?.postMessage(theme, "*");
    };
    post();
    const observer = new MutationObserver(post);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class", "style"] });
    const el = frame.current;
    el?.addEventListener("load", post);
    const onMessage = (event: MessageEvent) => {
      const el = frame.current;
      if (!el || event.source !== el.contentWindow) return;
      const data = event.data as { type?: unknown; height?: unknown; url?: unknown } | null;
      if (!data || typeof data !== "object") return;
      if (data.type === "orvex:ready") {
        post();
        setShown((s) => ({ ...s, ready: true }));
      } else if (data.type === "orvex:height") {
        if (typeof data.height === "number" && Number.isFinite(data.height)) {
          const height = Math.max(MIN_FRAME_HEIGHT, Math.ceil(data.height));
          setShown((s) => (s.height === height ? s : { ...s, height }));
        }
      } else if (data.type === "orvex:open-link") {
        // Only a click of the user's own: the frame has the focus then.
        if (isWebAddress(data.url) && document.activeElement === el) openWebLink(data.url);
      }
    };
    window.addEventListener("message", onMessage);
    return () => {
      observer.disconnect();
      el?.removeEventListener("load", post);
      window.removeEventListener("message", onMessage);
    };
  }, []);

  return (
    <iframe
      ref={frame}
      className="artifact-frame"
      data-html-artifact={id}
      src={`${artifactPageUrl(id)}?v=${version}`}
      title={title}
      sandbox="allow-scripts"
      referrerPolicy="no-referrer"
      data-ready={current.ready || undefined}
      style={{
        height: current.height ?? INITIAL_FRAME_HEIGHT,
        opacity: current.ready ? 1 : 0,
        transition: "opacity 150ms",
        colorScheme: current.ready ? scheme : "light",
      }}
    />
  );
}
