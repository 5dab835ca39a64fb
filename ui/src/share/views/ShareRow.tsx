// One message of the Share conversation: its pictures, videos (played in
// place), files, links (as preview cards) and texts (as markdown, long ones folded), the buttons under
// it, and its context menu.

import { useCallback, useEffect, useState, type MouseEvent } from "react";
import { Bookmark, Check, Copy, ExternalLink, File, FolderOpen, Pin, PinOff, Trash2 } from "../../lib/icons";
import { prefs } from "../../lib/preferences";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { convertFileSrc } from "../../bridge/core";
import { LinkCard, MarkdownView } from "../../chat";
import { openWebLink } from "../../terminal";
import { ContextMenu, type ContextMenuProps } from "../../files";
import { LocalMediaPlayer } from "../../fileViews";
import { formatBytes, isLongText, isPicture, isVideo, nextFlag, rowContent, rowMenu, singleLinkOf, type RowMenuAction, type ShareItem, type ShareRow } from "../history";
import {
  addShareNote,
  addShareTask,
  copySharePicture,
  copyShareText,
  markShare,
  openShareFile,
  openShareLink,
  removeShare,
  revealShareFile,
  runShareAction,
  sendShareText,
  useShareHistory,
} from "../state";

const timeOf = (at: number) => {
  const d = new Date(at);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

export function Picture({ item, tile }: { item: ShareItem; tile: boolean }) {
  const [broken, setBroken] = useState(false);
  if (broken || !item.path) return <FileLine item={item} />;
  return (
    <button type="button" className={tile ? "share-tile" : "share-picture"} onClick={() => void openShareFile(item.path as string)} title={item.name}>
      <img src={convertFileSrc(item.path)} alt={item.name ?? "Picture"} onError={() => setBroken(true)} />
    </button>
  );
}

export function FileLine({ item }: { item: ShareItem }) {
  const name = item.name ?? "file";
  return (
    <div className="share-file-line">
      <button type="button" className="share-file-open" disabled={!item.path} onClick={() => item.path && void openShareFile(item.path)}>
        <File size={14} /> <span className="share-file-name">{name}</span>
        {item.size !== undefined && <span className="share-muted">{formatBytes(item.size)}</span>}
      </button>
      {item.path && (
        <button type="button" className="share-icon-button" aria-label={`Show ${name} in folder`} title={`Show ${name} in folder`} onClick={() => void revealShareFile(item.path as string)}>
          <FolderOpen size={13} />
        </button>
      )}
    </div>
  );
}

/** The file line in place of a video the webview can't play; it tells the row it is shown. */
function VideoFallback({ item, onShown }: { item: ShareItem; onShown(): void }) {
  useEffect(onShown, [onShown]);
  return <FileLine item={item} />;
}

/** A shared video played in place (streamed from its file); its caption's button opens it in the default application. */
export function Video({ item }: { item: ShareItem }) {
  const [failed, setFailed] = useState(false);
  const fail = useCallback(() => setFailed(true), []);
  const path = item.path as string;
  const name = item.name ?? "video";
  return (
    <div className="share-video" data-share-video={path}>
      <LocalMediaPlayer path={path} label={name} fallback={<VideoFallback item={item} onShown={fail} />} />
      {!failed && (
        <div className="share-video-caption">
          <span className="share-file-name">{name}</span>
          {item.size !== undefined && <span className="share-muted">{formatBytes(item.size)}</span>}
          <button type="button" className="share-icon-button share-video-open" aria-label={`Open ${name}`} title={`Open ${name}`} onClick={() => void openShareFile(path)}>
            <ExternalLink size={13} />
          </button>
        </div>
      )}
    </div>
  );
}

/** A shared text as markdown with hard line breaks; over 700 characters or 12 lines it shows folded. */
export function SharedText({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  const long = isLongText(text);
  return (
    <div className="share-text-body" data-share-text>
      <div className="share-text-fold" data-folded={(long && !open) || undefined}>
        <MarkdownView text={text} hardBreaks linkPreviews />
      </div>
      {long && (
        <button type="button" className="share-fold-button" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? "Show less" : "Show more"}
        </button>
      )}
    </div>
  );
}

/** The web link under the pointer, "" for another kind of link (no menu then), null off any link. */
function linkAt(target: EventTarget | null): string | null {
  const anchor = target instanceof Element ? target.closest("a[href]") : null;
  if (!anchor) return null;
  const href = anchor.getAttribute("href") ?? "";
  return /^https?:\/\//i.test(href) ? href : "";
}

type MenuAt = { x: number; y: number; items: ContextMenuProps["items"]; link: string | null };

export function Row({ row, flash }: { row: ShareRow; flash: boolean }) {
  const [copied, setCopied] = useState(false);
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const { list } = useShareHistory();
  const notesOn = usePreferenceValue(prefs.notesEnabled);
  const paired = (list?.phones ?? 0) > 0;
  const first = row.items[0];
  const last = row.items[row.items.length - 1];
  const pictures = row.items.filter(isPicture);
  const videos = row.items.filter(isVideo);
  const files = row.items.filter((i) => i.kind === "file" && !isPicture(i) && !isVideo(i));
  const texts = row.items.filter((i) => i.kind !== "file");
  const ids = row.items.map((i) => i.id);
  const pinned = row.items.some((i) => i.pinned);
  const saved = row.items.some((i) => i.saved);
  const waiting = row.items.some((i) => i.direction === "out" && i.status === "queued");
  const copyLabel = texts.length ? "Copy" : pictures.length ? "Copy picture" : "Copy paths";
  const copy = async () => {
    if (texts.length) await copyShareText(texts.map((t) => t.text).join("\n\n"));
    else if (pictures.length) await copySharePicture(pictures[0].path as string);
    else await copyShareText(row.items.map((i) => i.path ?? i.name).join("\n"));
    setCopied(true);
    setTimeout(() => setCopied(false), 1400);
  };
  const pin = () => runShareAction(() => markShare(ids, { pinned: nextFlag(row.items, "pinned") }));
  const save = () => runShareAction(() => markShare(ids, { saved: nextFlag(row.items, "saved") }));
  const remove = () => runShareAction(() => removeShare(ids));

  const openMenu = (e: MouseEvent) => {
    if (window.getSelection()?.toString()) return;
    const link = linkAt(e.target);
    if (link === "") return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, link, items: rowMenu(row.items, { link, paired, notesOn }) });
  };
  const pick = (id: string, link: string | null) => {
    const target = link ?? singleLinkOf(row.items) ?? "";
    const run: Record<RowMenuAction, () => unknown> = {
      "open-default": () => runShareAction(() => openShareLink(target, "default")),
      "open-orvex": () => runShareAction(() => openShareLink(target, "orvex")),
      "copy-link": () => runShareAction(() => copyShareText(target)),
      copy: () => runShareAction(copy),
      note: () => runShareAction(() => addShareNote(rowContent(row.items))),
      task: () => runShareAction(() => addShareTask(rowContent(row.items))),
      "open-phone": () => runShareAction(() => sendShareText(target, { open: true })),
      pin,
      save,
      remove,
    };
    void run[id as RowMenuAction]?.();
  };

  return (
    <li className="share-row" data-share-row={row.key} data-direction={first.direction} data-flash={flash || undefined} onContextMenu={openMenu}>
      <div className="share-bubble">
        {pictures.length === 1 && <Picture item={pictures[0]} tile={false} />}
        {pictures.length > 1 && (
          <div className="share-grid">
            {pictures.map((p) => (
              <Picture key={p.id} item={p} tile />
            ))}
          </div>
        )}
        {videos.map((v) => (
          <Video key={v.id} item={v} />
        ))}
        {files.map((f) => (
          <FileLine key={f.id} item={f} />
        ))}
        {texts.map((t) =>
          t.kind === "link" ? (
            <div key={t.id} className="share-link" data-share-link>
              <LinkCard
                href={t.text?.trim() ?? ""}
                label={t.text?.trim()}
                cardStyle="compact"
                below={false}
                onClick={(e) => {
                  e.preventDefault();
                  openWebLink(t.text?.trim() ?? "");
                }}
              >
                {t.text?.trim()}
              </LinkCard>
            </div>
          ) : (
            <SharedText key={t.id} text={t.text ?? ""} />
          ),
        )}
      </div>
      <div className="share-row-meta">
        <button type="button" className="share-icon-button" aria-label={copyLabel} onClick={() => void runShareAction(copy)}>
          {copied ? <Check size={12} /> : <Copy size={12} />}
        </button>
        <button type="button" className="share-icon-button share-hover" aria-label={saved ? "Unsave" : "Save"} title={saved ? "Unsave" : "Save (kept when the history is full or deleted)"} onClick={() => void save()}>
          <Bookmark size={12} />
        </button>
        <button type="button" className="share-icon-button share-hover" aria-label={pinned ? "Unpin" : "Pin"} onClick={() => void pin()}>
          {pinned ? <PinOff size={12} /> : <Pin size={12} />}
        </button>
        <button type="button" className="share-icon-button share-hover" aria-label="Remove from history" onClick={() => void remove()}>
          <Trash2 size={12} />
        </button>
        {pinned && <Pin size={11} aria-label="Pinned" />}
        {saved && <Bookmark size={11} aria-label="Saved" />}
        <span className="share-muted">
          {timeOf(last.at)}
          {first.device && first.direction === "in" ? ` · ${first.device}` : ""}
          {waiting ? " · waiting" : ""}
        </span>
      </div>
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          items={menu.items}
          ariaLabel="Shared item"
          onPick={(id) => {
            const link = menu.link;
            setMenu(null);
            pick(id, link);
          }}
          onClose={() => setMenu(null)}
        />
      )}
    </li>
  );
}
