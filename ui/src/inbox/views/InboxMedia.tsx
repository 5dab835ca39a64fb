// Media in an inbox item's Markdown: the bytes fetched through the core,
// shown as an image or a video from an object URL, else as a plain link.

import { useEffect, useState, type MouseEvent } from "react";
import { openUrl } from "../../lib/drag";
import { classifyInboxMedia, isInboxMediaUrl, loadInboxMedia } from "../media";
import "../inbox.css";

const openOutside = (src: string) => (e: MouseEvent) => {
  e.preventDefault();
  e.stopPropagation();
  void openUrl(src).catch(() => undefined);
};

export function InboxMediaLink({ src, alt }: { src: string; alt?: string }) {
  return (
    <a href={src} className="text-sky-400/90 hover:text-sky-300 hover:underline" onClick={openOutside(src)}>
      {alt?.trim() || src}
    </a>
  );
}

type State = { status: "loading" } | { status: "error" } | { status: "ready"; url: string; kind: "image" | "video" };

export function InboxMedia({ src, alt }: { src: string; alt?: string }) {
  const [state, setState] = useState<State>({ status: "loading" });
  useEffect(() => {
    let live = true;
    let made: string | null = null;
    setState({ status: "loading" });
    loadInboxMedia(src)
      .then((bytes) => {
        const kind = classifyInboxMedia(bytes);
        if (!kind) throw new Error("not media");
        const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: kind.mime }));
        if (!live) return URL.revokeObjectURL(url);
        made = url;
        setState({ status: "ready", url, kind: kind.kind });
      })
      .catch(() => live && setState({ status: "error" }));
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [src]);
  if (state.status === "loading") return <span aria-hidden className="inbox-media my-2 inline-block h-32 w-full max-w-xl animate-pulse rounded-[10px] border border-content/10 bg-content/6" data-inbox-media="loading" />;
  if (state.status === "error") return <InboxMediaLink src={src} alt={alt} />;
  if (state.kind === "video")
    return (
      <span className="inbox-media my-2 inline-block w-full max-w-xl overflow-hidden rounded-[10px] border border-content/10 bg-content/6" data-inbox-media="video">
        <video controls playsInline preload="metadata" className="block max-h-[28rem] w-full bg-black" src={state.url}>
          <InboxMediaLink src={src} alt={alt} />
        </video>
      </span>
    );
  return (
    <img
      src={state.url}
      alt={alt ?? ""}
      title={alt?.trim() || "Image"}
      draggable={false}
      data-inbox-media="image"
      className="inbox-media my-2 inline-block max-h-[28rem] w-full max-w-xl cursor-zoom-in rounded-[10px] border border-content/10 bg-content/6 object-contain"
      onClick={openOutside(src)}
    />
  );
}

export const inboxMediaView = { accepts: isInboxMediaUrl, view: InboxMedia };
