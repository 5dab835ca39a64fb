// Link previews drawn in place once a reply has settled: a link standing
// alone at the end of a paragraph becomes a card of its page, other web
// links become chips with the site's icon and the page's title. Until the
// preview arrives, or when there is none, the link shows as written.

import { createContext, useContext, useEffect, useLayoutEffect, useRef, useState, type ComponentProps, type ReactNode, type RefObject } from "react";
import { hostOf, linkPreview, MAX_LINK_CARDS, type LinkPreview } from "./linkPreview";

/** The element holding one reply's rendered markdown: cards past the fourth in it draw as chips. */
export const LinkCardRoot = createContext<RefObject<HTMLElement | null> | null>(null);

export type LinkCardStyle = "compact" | "wide" | "large" | "large-side";

function usePreview(href: string, includeImage: boolean): LinkPreview | null {
  const [preview, setPreview] = useState<LinkPreview | null>(null);
  useEffect(() => {
    let live = true;
    void linkPreview(href, includeImage).then((p) => live && setPreview(p));
    return () => {
      live = false;
    };
  }, [href, includeImage]);
  return preview;
}

type LinkProps = ComponentProps<"a"> & { href: string; children?: ReactNode; anchorRef?: RefObject<HTMLAnchorElement | null> };

export function LinkChip({ href, children, anchorRef, ...rest }: LinkProps) {
  const preview = usePreview(href, false);
  if (!preview) return <a {...rest} ref={anchorRef} href={href}>{children}</a>;
  return (
    <a {...rest} ref={anchorRef} href={href} className="chat-link-chip inline-flex max-w-full items-baseline gap-1 rounded bg-white/5 px-1 align-baseline" title={href} data-link-chip={href}>
      {preview.favicon && <img src={preview.favicon} alt="" className="h-3 w-3 self-center rounded-sm" />}
      <span className="truncate">{preview.title ?? children}</span>
    </a>
  );
}

export function LinkCard(props: LinkProps & { cardStyle: LinkCardStyle; below: boolean }) {
  const root = useContext(LinkCardRoot);
  const ref = useRef<HTMLAnchorElement>(null);
  const [overflow, setOverflow] = useState(false);
  useLayoutEffect(() => {
    const marked = root?.current ? [...root.current.querySelectorAll('a[data-link-card="true"]')] : [];
    setOverflow(!!ref.current && marked.indexOf(ref.current) >= MAX_LINK_CARDS);
  });
  const { cardStyle, below, ...link } = props;
  if (overflow) return <LinkChip {...link} anchorRef={ref} />;
  return <CardView {...link} anchorRef={ref} cardStyle={cardStyle} below={below} />;
}

function CardView({ href, children, cardStyle, below, anchorRef, ...rest }: LinkProps & { cardStyle: LinkCardStyle; below: boolean }) {
  const large = cardStyle === "large" || cardStyle === "large-side";
  const preview = usePreview(href, large);
  if (!preview) return <a {...rest} ref={anchorRef} href={href}>{children}</a>;
  const side = cardStyle === "large-side";
  return (
    <a
      {...rest}
      ref={anchorRef}
      href={href}
      className={`chat-link-card ${below ? "mt-1.5" : ""} ${side ? "flex-row" : "flex-col"} flex max-w-[30rem] overflow-hidden rounded-lg border border-edge bg-white/[0.03] no-underline hover:bg-white/[0.06]`}
      style={{ display: "flex" }}
      title={href}
      data-link-card-view={cardStyle}
    >
      {large && preview.image && <img src={preview.image} alt="" className={side ? "h-auto w-32 shrink-0 object-cover" : "max-h-48 w-full object-cover"} />}
      <span className="flex min-w-0 flex-col gap-0.5 px-3 py-2 text-[12px]">
        <span className="flex items-center gap-1.5 opacity-60">
          {preview.favicon && <img src={preview.favicon} alt="" className="h-3.5 w-3.5 rounded-sm" />}
          <span className="truncate">{preview.siteName ?? hostOf(href)}</span>
        </span>
        {preview.title && <span className="truncate font-medium text-[13px]">{preview.title}</span>}
        {preview.description && cardStyle !== "compact" && <span className="line-clamp-2 opacity-70">{preview.description}</span>}
      </span>
    </a>
  );
}
