// Agent text as streaming markdown: GitHub-flavoured syntax, sanitised HTML,
// the program's own code blocks, diagrams, images, links and tables, and a
// reveal that never shows half a word.

import { createContext, memo, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentProps, type ReactNode } from "react";
import { Block, Streamdown, useIsCodeFenceIncomplete, type BlockProps, type Components } from "streamdown";
import remarkGfm from "remark-gfm";
import { decodeUriText, isExternalReference, resolveLinkTarget } from "../../lib/paths";
import { FileIcon } from "../../files";
import { CodeBlock } from "./CodeBlock";
import { inlineCodeIsFile, parseFence } from "./codeFence";
import { MermaidDiagram } from "./MermaidDiagram";
import { ATTACHMENT_PREFIXES, markdownRehypePlugins, rehypeHardBreaks } from "./rehype";
import { BlockedImage, DocumentImagesContext, localImagePath, MarkdownImage, type DocumentImages } from "./MarkdownImage";
import { useFileLinkMenu } from "./FileLinkMenu";
import { useImageHoverPreview } from "./FileHoverPreview";
import { completeWords, pacedTarget, snapToWord } from "./reveal";
import { TableShell } from "./TableShell";
import { ACTION_CHROME, isNestedHeading, listMarkdown, OWN_ACTION_BLOCKS, plainText, quoteMarkdown, sectionContent } from "./blockMarkdown";
import { useFlag, usePreference } from "./flags";
import { BlockActions, MarkdownActionsContext, writeClipboard, type MarkdownActions } from "./BlockActions";
import type { StreamMeasurement } from "../../perf";
import { FADE_EASE, FadeRhythm, PACED_FADE_HOLD_MS, rehypeWordFade } from "./wordFade";
import { TranscriptContext } from "../context";
import { isWebAddress, linkLabel, markLinkCards } from "./linkPreview";
import { LinkHoverPreview } from "./LinkHoverPreview";
import { LinkCard, LinkChip } from "./LinkCard";
import { linkCardStylePref, linkPreviewModePref } from "../../settings";
import { openWebLink } from "../../terminal";
import { prefersReducedMotion } from "../../lib/appearance";

export interface MarkdownViewProps {
  text: string;
  streaming?: boolean;
  revealOnMount?: boolean;
  className?: string;
  cwd?: string;
  onOpenFile?: (path: string, line?: number, column?: number) => void;
  allowRemoteMedia?: boolean;
  localMedia?: boolean;
  linkPreviews?: boolean;
  hardBreaks?: boolean;
  /** Whether the paced reveal may run (a visible view that is not bottom-aligned). */
  paced?: boolean;
  /** "Add to notes" of the block actions (else the surrounding answer's). */
  onSaveNote?: (text: string) => Promise<void> | void;
  /** The markdown file the text is (with `cwd`): its images resolve against it, inside `cwd`. */
  documentPath?: string;
  /** The streaming latency record of the answer (diagnostics only). */
  measurement?: StreamMeasurement;
  /** An inbox item's text: GitHub and Linear media links and images show through the inbox's media view. */
  inboxMedia?: boolean;
}

/** The inline player of links to local images and videos, contributed by the file views. */
export interface LocalMediaView {
  accepts(path: string): boolean;
  view: React.ComponentType<{ path: string; label?: string; onOpen?(): void; fallback: ReactNode }>;
}
let localMediaView: LocalMediaView | null = null;

export function registerLocalMediaView(view: LocalMediaView): void {
  localMediaView = view;
}

/** The media of inbox items (GitHub and Linear uploads fetched by the core), contributed by the inbox. */
export interface InboxMediaView {
  accepts(url: string): boolean;
  view: React.ComponentType<{ src: string; alt?: string }>;
}
let inboxMediaView: InboxMediaView | null = null;

export function registerInboxMediaView(view: InboxMediaView): void {
  inboxMediaView = view;
}

/** The chip of links that name a work item (a GitHub issue or pull request), contributed by the inbox. */
export interface WorkItemChipView {
  accepts(href: string): boolean;
  view: React.ComponentType<{ href: string; cwd: string; compact?: boolean; fallback: ReactNode }>;
}
let workItemChipView: WorkItemChipView | null = null;

export function registerWorkItemChipView(view: WorkItemChipView): void {
  workItemChipView = view;
}
/** The registered work item chip for an address, if it takes it. */
export const workItemChipFor = (href: string) => (workItemChipView?.accepts(href) ? workItemChipView.view : null);

/** The text to show: whole words only while streaming; paced while the flag allows it. */
function useRevealedText(text: string, streaming: boolean, revealOnMount: boolean, paced: boolean): { shown: string; pacedOn: boolean } {
  const pacedOn = useFlag("pacedReveal") && paced && !prefersReducedMotion();
  const [shown, setShown] = useState(() => (pacedOn && revealOnMount ? 0 : text.length));
  const [settledTail, setSettledTail] = useState(false);
  const last = useRef(0);

  // The rest of a last word shows after the text has been unchanged for 150 ms.
  useEffect(() => {
    setSettledTail(false);
    if (!streaming) return;
    const t = setTimeout(() => setSettledTail(true), 150);
    return () => clearTimeout(t);
  }, [text, streaming]);

  // The reveal runs a frame loop only while some of the text is still to show.
  const shownNow = useRef(shown);
  shownNow.current = shown;
  useEffect(() => {
    if (!pacedOn || shownNow.current >= text.length) return;
    let frame = 0;
    const step = (now: number) => {
      if (now - last.current < 30) {
        frame = requestAnimationFrame(step);
        return;
      }
      const dt = last.current ? (now - last.current) / 1000 : 0.03;
      last.current = now;
      const s = shownNow.current;
      const next = Math.max(s, snapToWord(text, pacedTarget(s, text.length, dt), streaming));
      shownNow.current = next;
      setShown(next);
      if (next < text.length) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [pacedOn, text, streaming]);

  if (!pacedOn) return { shown: settledTail ? text : completeWords(text, streaming), pacedOn };
  const cut = Math.min(shown, text.length);
  if (cut >= snapToWord(text, text.length, true) && (settledTail || !streaming)) return { shown: text, pacedOn };
  return { shown: text.slice(0, cut), pacedOn };
}

/**
 * Whether the word fade runs: while the text streams or is being revealed,
 * and for a hold after. Without the paced reveal the fade's length follows
 * the stream's rhythm.
 */
function useWordFade(text: string, shown: string, streaming: boolean, pacedOn: boolean, visible: boolean) {
  const revealing = streaming || shown.length < text.length;
  const rhythm = useRef(new FadeRhythm()).current;
  const [holding, setHolding] = useState(false);
  const was = useRef(revealing);
  useEffect(() => {
    if (!pacedOn && streaming) rhythm.grow(performance.now());
  }, [text, streaming, pacedOn, rhythm]);
  useEffect(() => {
    if (was.current && !revealing) {
      setHolding(true);
      const t = setTimeout(() => setHolding(false), pacedOn ? PACED_FADE_HOLD_MS : rhythm.durationMs);
      was.current = revealing;
      return () => clearTimeout(t);
    }
    was.current = revealing;
  }, [revealing, pacedOn, rhythm]);
  const fading = visible && !prefersReducedMotion() && (revealing || holding);
  const style = fading && !pacedOn ? ({ "--word-fade-ms": `${Math.round(rhythm.durationMs)}ms`, "--word-fade-ease": FADE_EASE } as React.CSSProperties) : undefined;
  return { fading, style };
}

/** Words present when a transcript becomes visible again are settled, so they do not fade in twice. */
function useSettleOnShow(root: React.RefObject<HTMLDivElement | null>, visible: boolean) {
  const wasVisible = useRef(visible);
  useLayoutEffect(() => {
    if (visible && !wasVisible.current) {
      const settle = () => root.current?.querySelectorAll("[data-word-fade]:not([data-word-settled])").forEach((e) => e.setAttribute("data-word-settled", ""));
      settle();
      const observer = new MutationObserver(() => {
        settle();
        requestAnimationFrame(() => observer.disconnect());
      });
      if (root.current) observer.observe(root.current, { subtree: true, childList: true });
      const t = setTimeout(() => observer.disconnect(), 500);
      wasVisible.current = visible;
      return () => (clearTimeout(t), observer.disconnect());
    }
    wasVisible.current = visible;
  }, [visible, root]);
}

/** The answer's markdown source, for the sections of its headings. */
const MarkdownSourceContext = createContext("");
/** The rendered message's root element, for actions that read the rendered text. */
const MarkdownRootContext = createContext<React.RefObject<HTMLElement | null> | null>(null);

function MarkdownBlock(props: BlockProps) {
  return (
    <div className="agent-markdown-block" dir={props.dir}>
      <Block {...props} />
    </div>
  );
}

/** Inline code that names a file: its icon, opening on click, Enter or Space, its menu, and for an image a hover preview. */
function FileCode({ value, open, onMenu, previewPath, children }: { value: string; open?: () => void; onMenu?: (e: React.MouseEvent) => void; previewPath: string | null; children: ReactNode }) {
  const ref = useRef<HTMLElement>(null);
  const hover = useImageHoverPreview(ref, previewPath);
  return (
    <>
      <code
        ref={ref}
        className="markdown-inline-code markdown-file-code"
        data-streamdown="inline-code"
        data-file-code={value}
        role={open ? "link" : undefined}
        tabIndex={open ? 0 : undefined}
        onClick={open}
        onContextMenu={onMenu}
        onPointerEnter={hover.onPointerEnter}
        onPointerLeave={hover.onPointerLeave}
        onKeyDown={(e) => {
          if (open && (e.key === "Enter" || e.key === " ")) {
            e.preventDefault();
            open();
          }
        }}
      >
        <FileIcon name={fileNameOf(value)} size={12} className="markdown-file-code-icon" />
        {children}
      </code>
      {hover.view}
    </>
  );
}

const LINK_IMAGE = /\.(png|jpe?g|gif|webp|avif|bmp|ico)$/i;
const hasImageExtension = (path: string) => LINK_IMAGE.test(path);

/** The file name of a file chip's text: its last segment without a line or line-range suffix. */
const fileNameOf = (text: string) => text.replace(/(?::\d+(?::\d+)?|#L\d+(?:-L\d+)?)$/, "").split("/").pop() ?? text;

type CodeProps = ComponentProps<"code"> & { node?: { properties?: Record<string, unknown> }; "data-block"?: unknown };

function textOf(children: ReactNode): string {
  if (typeof children === "string") return children;
  if (Array.isArray(children)) return children.map(textOf).join("");
  if (children && typeof children === "object" && "props" in children) return textOf((children as { props: { children?: ReactNode } }).props.children);
  return children == null ? "" : String(children);
}

function FencedCode({ className, children, node, onOpenFile }: CodeProps & { onOpenFile?: MarkdownViewProps["onOpenFile"] }) {
  const incomplete = useIsCodeFenceIncomplete();
  const language = /language-(\S+)/.exec(className ?? "")?.[1] ?? "";
  const meta = typeof node?.properties?.metastring === "string" ? node.properties.metastring : undefined;
  const fence = parseFence(language, meta);
  const code = textOf(children);
  if (fence.language === "mermaid") return <MermaidDiagram code={code} incomplete={incomplete} />;
  return <CodeBlock code={code} fence={fence} incomplete={incomplete} onOpenFile={onOpenFile} />;
}

export const MarkdownView = memo(function MarkdownView(props: MarkdownViewProps) {
  const { text, streaming = false, cwd, onOpenFile } = props;
  const inbox = props.inboxMedia ? inboxMediaView : null;
  const allowRemoteMedia = props.allowRemoteMedia ?? !!props.inboxMedia;
  const localMedia = !!props.localMedia;
  const linkPreviews = props.linkPreviews ?? localMedia;
  const { visible, paced: pacedHere } = useContext(TranscriptContext);
  const { shown, pacedOn } = useRevealedText(text, streaming, props.revealOnMount ?? streaming, props.paced ?? pacedHere);
  const { measurement } = props;
  useLayoutEffect(() => measurement?.commit(text.length), [measurement, text.length]);
  useLayoutEffect(() => measurement?.reveal(shown.length), [measurement, shown.length]);
  const openRef = useRef(onOpenFile);
  openRef.current = onOpenFile;
  const documentImages = useMemo<DocumentImages | null>(() => (props.documentPath && cwd ? { documentPath: props.documentPath, root: cwd } : null), [props.documentPath, cwd]);
  const fileMenu = useFileLinkMenu({ cwd, onOpenFile });
  const openMenu = useRef(fileMenu.open);
  openMenu.current = fileMenu.open;
  const previewMode = usePreference(linkPreviewModePref);
  const cardStyle = usePreference(linkCardStylePref);
  // Cards and chips wait until the text stopped streaming and revealing.
  const settled = !streaming && shown.length >= text.length;
  const revealingRef = useRef(!settled);
  revealingRef.current = !settled;

  const components = useMemo<Components>(
    () => ({
      code: (p: CodeProps) => <FencedCode {...p} onOpenFile={(path, line) => openRef.current?.(path, line)} />,
      inlineCode: ({ children }: CodeProps) => {
        const value = textOf(children);
        if (!inlineCodeIsFile(value)) return <code className="markdown-inline-code" data-streamdown="inline-code">{children}</code>;
        const target = resolveLinkTarget(value, cwd);
        const open = target && openRef.current ? () => openRef.current?.(target.path, target.line, target.column) : undefined;
        const preview = localMedia && target && hasImageExtension(target.path) ? target.path : null;
        return (
          <FileCode value={value} open={open} onMenu={target ? (e) => openMenu.current(e, target) : undefined} previewPath={preview}>
            {children}
          </FileCode>
        );
      },
      a: ({ href, children, node: _node, ...props }: ComponentProps<"a"> & { node?: unknown }) => {
        const { "data-link-card": cardMark, "data-card-below": _below, ...rest } = props as Record<string, unknown>;
        if (inbox && href && inbox.accepts(href)) {
          const Media = inbox.view;
          return <Media src={href} alt={textOf(children)} />;
        }
        const target = href && !isExternalReference(href) ? resolveLinkTarget(decodeUriText(href), cwd) : null;
        if (target) {
          const link = (
            <a
              {...rest}
              href={href}
              className="chat-link"
              data-file-link={target.path}
              onContextMenu={(e) => openMenu.current(e, target)}
              onClick={(e) => {
                e.preventDefault();
                openRef.current?.(target.path, target.line, target.column);
              }}
            >
              {children}
            </a>
          );
          const media = localMedia ? localMediaView : null;
          if (media?.accepts(target.path)) {
            const Player = media.view;
            const label = typeof children === "string" ? children : undefined;
            return <Player path={target.path} label={label} onOpen={() => openRef.current?.(target.path)} fallback={link} />;
          }
          return link;
        }
        if (href && isWebAddress(href)) {
          const open = (e: React.MouseEvent) => {
            e.preventDefault();
            openWebLink(href);
          };
          const label = linkLabel(textOf(children), href);
          const Chip = workItemChipFor(href);
          if (Chip && !revealingRef.current) return <Chip href={href} cwd={cwd || "."} fallback={<a {...rest} href={href} className="chat-link" onClick={open}>{children}</a>} />;
          if (linkPreviews && previewMode === "always" && !revealingRef.current) {
            if (cardMark === "inline" || cardMark === "below") {
              const below = cardMark === "below";
              return <LinkCard {...rest} href={href} className="chat-link" onClick={open} cardStyle={cardStyle} below={below} label={label}>{children}</LinkCard>;
            }
            return <LinkChip {...rest} href={href} className="chat-link" onClick={open} label={label}>{children}</LinkChip>;
          }
          if (cardMark === "below") return null;
          if (linkPreviews && previewMode !== "off") return <LinkHoverPreview {...rest} href={href} className="chat-link" onClick={open}>{children}</LinkHoverPreview>;
          return <a {...rest} href={href} className="chat-link" onClick={open}>{children}</a>;
        }
        return (
          <a {...rest} href={href} className="chat-link" target="_blank" rel="noreferrer noopener">
            {children}
          </a>
        );
      },
      img: ({ src, alt, title }: ComponentProps<"img">) => {
        const source = typeof src === "string" ? src : "";
        if (inbox && source && inbox.accepts(source)) {
          const Media = inbox.view;
          return <Media src={source} alt={alt} />;
        }
        const open = openRef.current ? (path: string) => openRef.current?.(path) : undefined;
        let image: ReactNode = (
          <MarkdownImage source={source} alt={alt} title={title} cwd={cwd} onOpenFile={open} onMenu={(e, path) => openMenu.current(e, { path })} fallback={imageElement(source, alt, allowRemoteMedia)} />
        );
        // With local media on, an image file of this machine plays in the file views' inline player.
        const mediaPath = localMedia && !documentImages ? localImagePath(source, cwd) : null;
        if (mediaPath && localMediaView?.accepts(mediaPath)) {
          const Player = localMediaView.view;
          image = <Player path={mediaPath} label={alt} onOpen={() => openRef.current?.(mediaPath)} fallback={image} />;
        }
        return source && !documentImages ? <ImageShell src={source} alt={alt ?? ""}>{image}</ImageShell> : image;
      },
      table: ({ children }: ComponentProps<"table">) => <TableShell>{children}</TableShell>,
      blockquote: ({ children, node: _node, ...rest }: ComponentProps<"blockquote"> & { node?: unknown }) => <QuoteShell {...rest}>{children}</QuoteShell>,
      ul: (p: ComponentProps<"ul"> & { node?: unknown }) => <ListShell tag="ul" {...p} />,
      ol: (p: ComponentProps<"ol"> & { node?: unknown }) => <ListShell tag="ol" {...p} />,
      ...Object.fromEntries((["h1", "h2", "h3", "h4", "h5", "h6"] as const).map((tag) => [tag, (p: ComponentProps<"h1"> & { node?: unknown }) => <HeadingShell tag={tag} {...p} />])),
    }),
    [cwd, allowRemoteMedia, inbox, linkPreviews, localMedia, previewMode, cardStyle, settled, documentImages, !onOpenFile],
  );
  const fade = useWordFade(text, shown, streaming, pacedOn, visible);
  const rehypePlugins = useMemo(
    () => [
      ...markdownRehypePlugins(allowRemoteMedia, !!documentImages),
      ...(fade.fading ? [rehypeWordFade] : []),
      ...(linkPreviews && previewMode !== "off" ? [markLinkCards] : []),
      ...(props.hardBreaks ? [rehypeHardBreaks] : []),
    ],
    [allowRemoteMedia, fade.fading, linkPreviews, previewMode, !!documentImages, props.hardBreaks],
  );
  const root = useRef<HTMLDivElement>(null);
  useSettleOnShow(root, visible);
  const outer = useContext(MarkdownActionsContext);
  const revealing = streaming || shown.length < text.length;
  const actions = useMemo<MarkdownActions>(() => ({ ...outer, streaming: revealing, onSaveNote: props.onSaveNote ?? outer.onSaveNote }), [outer, revealing, props.onSaveNote]);
  const [announce, setAnnounce] = useState("");

  const copiedTimers = useRef(new Map<Element, ReturnType<typeof setTimeout>>());
  // Alt+click copies a paragraph or a list item's own text (without its nested lists).
  const onClickCapture = async (e: React.MouseEvent) => {
    if (!e.altKey || e.button !== 0 || revealing) return;
    const el = e.target as Element;
    if (el.closest(ACTION_CHROME) || el.closest(OWN_ACTION_BLOCKS)) return;
    const target = el.closest("li, p");
    if (!target || !root.current?.contains(target)) return;
    const own = target.tagName === "LI" ? (target.cloneNode(true) as Element) : target;
    if (own !== target) own.querySelectorAll(":scope > ul, :scope > ol").forEach((n) => n.remove());
    const text = plainText(own);
    if (!text) return;
    e.preventDefault();
    e.stopPropagation();
    const what = target.tagName === "LI" ? "List item" : "Paragraph";
    try {
      await writeClipboard({ text, html: own.outerHTML });
      setAnnounce(`${what} copied`);
      target.setAttribute("data-block-copied", "");
      const timers = copiedTimers.current;
      clearTimeout(timers.get(target));
      timers.set(target, setTimeout(() => target.removeAttribute("data-block-copied"), 900));
    } catch (err) {
      setAnnounce(`Could not copy. ${err instanceof Error ? err.message : String(err)}`);
    }
  };
  return (
    <MarkdownActionsContext.Provider value={actions}>
      <DocumentImagesContext.Provider value={documentImages}>
      <MarkdownRootContext.Provider value={root}>
      <MarkdownSourceContext.Provider value={text}>
      <div ref={root} className="contents" onClickCapture={onClickCapture} style={fade.style}>
        <Streamdown
          className={["agent-markdown", fade.fading ? "word-fading" : "", props.className].filter(Boolean).join(" ")}
          dir="auto"
          mode="streaming"
          parseIncompleteMarkdown={false}
          controls={false}
          lineNumbers
          remarkPlugins={[remarkGfm]}
          rehypePlugins={rehypePlugins}
          components={components}
          BlockComponent={MarkdownBlock}
          isAnimating={revealing}
        >
          {shown}
        </Streamdown>
        <span className="sr-only" role="status">{announce}</span>
        {fileMenu.view}
      </div>
      </MarkdownSourceContext.Provider>
      </MarkdownRootContext.Provider>
      </DocumentImagesContext.Provider>
    </MarkdownActionsContext.Provider>
  );
});

function imageElement(source: string, alt: string | undefined, allowRemoteMedia: boolean): ReactNode {
  if (source.startsWith("data:image/")) return <img src={source} alt={alt ?? ""} />;
  if (allowRemoteMedia && ATTACHMENT_PREFIXES.some((p) => source.startsWith(p))) return <img src={source} alt={alt ?? ""} />;
  return <BlockedImage alt={alt} source={source} />;
}

/** An image with its overlay action copying it as markdown (a data source shortened). */
function ImageShell({ src, alt, children }: { src: string; alt: string; children: ReactNode }) {
  const shown = src.startsWith("data:") ? "data:…" : src;
  return (
    <span className="relative inline-block" data-overlay-actions>
      <BlockActions label="image" content={() => ({ text: `![${alt}](${shown})` })} />
      {children}
    </span>
  );
}

function QuoteShell({ children, ...rest }: ComponentProps<"blockquote">) {
  const ref = useRef<HTMLQuoteElement>(null);
  const content = () => ({ text: ref.current ? quoteMarkdown(ref.current) : "", html: ref.current?.outerHTML });
  return (
    <div className="relative" data-quote-actions>
      <BlockActions label="quote" className="markdown-quote-actions" content={content} />
      <blockquote ref={ref} data-streamdown="blockquote" {...rest}>
        {children}
      </blockquote>
    </div>
  );
}

/** An outermost list offers copying it as a markdown list; nested ones draw plainly. */
function ListShell({ tag, node: _node, children, ...rest }: (ComponentProps<"ul"> | ComponentProps<"ol">) & { tag: "ul" | "ol"; node?: unknown }) {
  const ref = useRef<HTMLElement>(null);
  const [outermost, setOutermost] = useState(false);
  const { streaming } = useContext(MarkdownActionsContext);
  useLayoutEffect(() => setOutermost(!!ref.current && !ref.current.parentElement?.closest("li, blockquote, table, ul, ol")), []);
  const Tag = tag as "ul";
  const list = (
    <Tag ref={ref as React.RefObject<HTMLUListElement>} data-streamdown={tag === "ul" ? "unordered-list" : "ordered-list"} {...(rest as ComponentProps<"ul">)}>
      {children}
    </Tag>
  );
  if (!outermost || streaming) return list;
  return (
    <div data-hover-actions-host="list">
      <BlockActions label="list" className="markdown-hover-actions" content={() => ({ text: ref.current ? listMarkdown(ref.current) : "", html: ref.current?.outerHTML })} />
      {list}
    </div>
  );
}

/** A heading outside lists, quotes and tables offers copying its section. */
function HeadingShell({ tag, node: _node, children, ...rest }: ComponentProps<"h1"> & { tag: "h1" | "h2" | "h3" | "h4" | "h5" | "h6"; node?: unknown }) {
  const ref = useRef<HTMLHeadingElement>(null);
  const [plain, setPlain] = useState(false);
  const { streaming } = useContext(MarkdownActionsContext);
  const rootRef = useContext(MarkdownRootContext);
  const source = useContext(MarkdownSourceContext);
  useLayoutEffect(() => setPlain(!!ref.current && isNestedHeading(ref.current)), []);
  const Tag = tag;
  const heading = (
    <Tag ref={ref} data-streamdown={`heading-${tag.slice(1)}`} {...rest}>
      {children}
    </Tag>
  );
  if (plain || streaming) return heading;
  return (
    <div data-hover-actions-host="section">
      <BlockActions label="section" className="markdown-hover-actions" content={() => {
        const area = rootRef?.current?.querySelector(".agent-markdown");
        return ref.current && area ? sectionContent(ref.current, area, source) : { text: "" };
      }} />
      {heading}
    </div>
  );
}
