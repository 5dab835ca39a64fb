// An external link that shows its page's preview card while hovered.

import { useEffect, useRef, useState, type ComponentProps } from "react";
import { Popover } from "../../lib/popover";
import { hostOf, linkPreview, type LinkPreview } from "./linkPreview";

const OPEN_DELAY_MS = 350;
const CLOSE_DELAY_MS = 180;

export function LinkHoverPreview({ href, children, ...rest }: ComponentProps<"a"> & { href: string }) {
  const anchor = useRef<HTMLAnchorElement>(null);
  const [preview, setPreview] = useState<LinkPreview | null>(null);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const enter = (e: React.PointerEvent) => {
    if (e.pointerType === "touch") return;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      void linkPreview(href).then((p) => {
        setPreview(p);
        setOpen(!!p);
      });
    }, OPEN_DELAY_MS);
  };
  const leave = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
  };
  return (
    <>
      <a ref={anchor} href={href} {...rest} onPointerEnter={enter} onPointerLeave={leave}>
        {children}
      </a>
      {open && preview && (
        <Popover anchor={anchor} side="bottom" align="start" width={320} onDismiss={() => setOpen(false)}>
          <div className="px-3 py-2 text-[12px]" data-link-preview={href} onPointerEnter={() => clearTimeout(timer.current)} onPointerLeave={leave}>
            <div className="flex items-center gap-1.5 opacity-50">
              {preview.favicon && <img src={preview.favicon} alt="" className="h-3.5 w-3.5 rounded-sm" />}
              <span className="truncate">{preview.siteName ?? hostOf(href)}</span>
            </div>
            {preview.title && <div className="font-medium">{preview.title}</div>}
            {preview.description && <div className="mt-0.5 line-clamp-3 opacity-70">{preview.description}</div>}
          </div>
        </Popover>
      )}
    </>
  );
}
