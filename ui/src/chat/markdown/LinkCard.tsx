// Link previews drawn in a settled reply: a page card (in place, or as a
// copy in the row under a paragraph) and an inline chip with the site's icon
// and the page's title. Previews are asked for when the link comes within
// 200 px of the viewport.

import { useEffect, useRef, useState, type ComponentProps, type ReactNode, type RefObject } from "react";
import { Globe } from "../../lib/icons";
import { cardPreview, chipPreview, hostOf, type LinkPreview } from "./linkPreview";

export type LinkCardStyle = "compact" | "wide" | "large" | "large-side";

export type PreviewState = { state: "loading" } | { state: "ready"; preview: LinkPreview } | { state: "unavailable" };

/** True once the element came within 200 px (vertically) of the viewport. */
function useNearViewport(ref: RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const el = ref.current;
    if (near || !el) return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), { rootMargin: "200px 0px" });
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, near]);
  return near;
}

/** The preview state of one view; a view that went away ignores a late answer. */
export function usePreviewState(request: (() => Promise<LinkPreview>) | null, key: string): PreviewState {
  const [state, setState] = useState<PreviewState>({ state: "loading" });
  useEffect(() => {
    if (!request) return;
    let live = true;
    setState({ state: "loading" });
    request().then(
      (preview) => live && setState({ state: "ready", preview }),
      () => live && setState({ state: "unavailable" }),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, !!request]);
  return state;
}

function SiteIcon({ src }: { src?: string }) {
  const [failed, setFailed] = useState(false);
  if (!src || failed) return null;
  return <img src={src} alt="" width={14} height={14} className="h-3.5 w-3.5 shrink-0 rounded-sm" onError={() => setFailed(true)} />;
}

export function SiteLine({ preview, href, withHost }: { preview?: LinkPreview; href: string; withHost: boolean }) {
  const host = hostOf(href);
  const site = preview?.siteName?.trim();
  return (
    <span className="flex min-w-0 items-center gap-1.5 text-[11px] opacity-70">
      <SiteIcon src={preview?.favicon} />
      <span className="truncate">{site || host}</span>
      {withHost && site && site.toLowerCase() !== host.toLowerCase() && <span className="shrink-0 opacity-60"> · {host}</span>}
    </span>
  );
}

export function LoadingBars() {
  return (
    <span role="status" aria-label="Loading link preview" className="flex flex-col gap-1.5 py-1">
      <span className="h-2.5 w-4/5 animate-pulse rounded bg-white/10" />
      <span className="h-2.5 w-3/5 animate-pulse rounded bg-white/10" />
    </span>
  );
}

type LinkProps = ComponentProps<"a"> & { href: string; children?: ReactNode; label?: string };

export function LinkChip({ href, children, label, ...rest }: LinkProps) {
  const ref = useRef<HTMLAnchorElement>(null);
  const near = useNearViewport(ref);
  const state = usePreviewState(near ? () => chipPreview(href) : null, href);
  const preview = state.state === "ready" ? state.preview : undefined;
  const [iconFailed, setIconFailed] = useState(false);
  const shown = label !== undefined ? children : preview?.title || hostOf(href);
  return (
    <a
      {...rest}
      ref={ref}
      href={href}
      className="chat-link-chip mx-0.5 inline-flex max-w-[min(28rem,100%)] items-center gap-1 rounded-md bg-white/5 px-1.5 align-baseline"
      data-link-chip={href}
    >
      {preview?.favicon && !iconFailed ? (
        <img src={preview.favicon} alt="" width={14} height={14} className="h-3.5 w-3.5 shrink-0 rounded-sm" onError={() => setIconFailed(true)} />
      ) : (
        <Globe size={12} aria-hidden className="shrink-0 opacity-70" />
      )}
      <span className="truncate">{shown}</span>
    </a>
  );
}

const STYLES: Record<LinkCardStyle, { box: string; pad: string; image: string; title: string; description: string }> = {
  compact: { box: "h-24 w-[26rem] flex-row", pad: "px-3 py-2", image: "w-[7.5rem] h-full", title: "line-clamp-1 text-[13px]", description: "line-clamp-2" },
  wide: { box: "h-32 w-[40rem] flex-row", pad: "px-3.5 py-2", image: "w-[34%] h-full", title: "line-clamp-2 text-[13px]", description: "line-clamp-3" },
  large: { box: "w-[30rem] flex-col-reverse", pad: "px-3.5 py-3", image: "w-full aspect-[1.91/1]", title: "line-clamp-2 text-[15px]", description: "line-clamp-3" },
  "large-side": { box: "h-40 w-[40rem] flex-row", pad: "px-4 py-3", image: "w-[45%] h-full", title: "line-clamp-2 text-[15px]", description: "line-clamp-4" },
};

export function LinkCard(props: LinkProps & { cardStyle: LinkCardStyle; below: boolean; bare?: boolean }) {
  const { href, children, label, cardStyle, below, bare, ...rest } = props;
  const ref = useRef<HTMLAnchorElement>(null);
  const near = useNearViewport(ref);
  const width = cardStyle === "large" || cardStyle === "large-side" ? 960 : 480;
  const state = usePreviewState(near ? () => cardPreview(href, width) : null, `${width} ${href}`);
  const [imageFailed, setImageFailed] = useState(false);
  if (state.state === "unavailable") {
    if (below) return null;
    return <LinkChip {...rest} href={href} label={label}>{children}</LinkChip>;
  }
  const look = STYLES[cardStyle];
  const preview = state.state === "ready" ? state.preview : undefined;
  const title = preview?.title?.trim() || label || hostOf(href);
  const description = preview?.description?.trim();
  return (
    <a
      {...rest}
      ref={ref}
      href={href}
      className={`chat-link-card my-1 flex max-w-full overflow-hidden rounded-lg no-underline ${bare ? "" : "border border-edge"} bg-white/[0.03] hover:bg-white/[0.06] ${look.box}`}
      data-link-card={href}
      data-card-style={cardStyle}
    >
      <span className={`flex min-w-0 flex-1 flex-col gap-1 ${look.pad}`}>
        <SiteLine preview={preview} href={href} withHost={cardStyle !== "compact"} />
        {state.state === "loading" ? (
          <LoadingBars />
        ) : (
          <>
            <span className={`font-medium ${look.title}`}>{title}</span>
            {description && <span className={`text-[12px] opacity-70 ${look.description}`}>{description}</span>}
          </>
        )}
      </span>
      {state.state === "loading" && cardStyle === "large" && <span className={`${look.image} animate-pulse bg-white/10`} />}
      {preview?.image && !imageFailed && (
        <img src={preview.image} alt="" className={`${look.image} shrink-0 object-cover`} onError={() => setImageFailed(true)} />
      )}
    </a>
  );
}
