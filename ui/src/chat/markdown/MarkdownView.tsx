// Agent text as streaming markdown: GitHub-flavoured syntax, sanitised HTML,
// the program's own code blocks, diagrams, images, links and tables, and a
// reveal that never shows half a word.

import { memo, useEffect, useMemo, useRef, useState, type ComponentProps, type ReactNode } from "react";
import { Block, Streamdown, useIsCodeFenceIncomplete, type BlockProps, type Components } from "streamdown";
import remarkGfm from "remark-gfm";
import { isExternalReference, resolveLinkTarget } from "../../lib/paths";
import { File } from "../../lib/icons";
import { CodeBlock } from "./CodeBlock";
import { inlineCodeIsFile, parseFence } from "./codeFence";
import { MermaidBlock } from "./MermaidBlock";
import { ATTACHMENT_PREFIXES, PROJECT_IMAGE_PROTOCOL, markdownRehypePlugins } from "./rehype";
import { completeWords, pacedTarget, snapToWord } from "./reveal";
import { TableShell } from "./TableShell";
import { useFlag } from "./flags";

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
}

const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

/** The text to show: whole words only while streaming; paced while the flag allows it. */
function useRevealedText(text: string, streaming: boolean, revealOnMount: boolean, paced: boolean): string {
  const pacedOn = useFlag("pacedReveal") && paced && !reducedMotion();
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

  useEffect(() => {
    if (!pacedOn) return;
    let frame = 0;
    const step = (now: number) => {
      frame = requestAnimationFrame(step);
      if (now - last.current < 30) return;
      const dt = last.current ? (now - last.current) / 1000 : 0.03;
      last.current = now;
      setShown((s) => {
        if (s >= text.length) return s;
        const target = snapToWord(text, pacedTarget(s, text.length, dt), streaming);
        return Math.max(s, target);
      });
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [pacedOn, text, streaming]);

  if (!pacedOn) return settledTail ? text : completeWords(text, streaming);
  const cut = Math.min(shown, text.length);
  if (cut >= snapToWord(text, text.length, true) && (settledTail || !streaming)) return text;
  return text.slice(0, cut);
}

function MarkdownBlock(props: BlockProps) {
  return (
    <div className="agent-markdown-block" dir={props.dir}>
      <Block {...props} />
    </div>
  );
}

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
  if (fence.language === "mermaid") return <MermaidBlock code={code} incomplete={incomplete} />;
  return <CodeBlock code={code} fence={fence} incomplete={incomplete} onOpenFile={onOpenFile} />;
}

function blockedImage(alt: unknown, src: unknown) {
  if (!alt) return null;
  return (
    <span className="markdown-blocked-image" data-blocked-image-source={typeof src === "string" ? src : ""}>
      {String(alt)}
    </span>
  );
}

export const MarkdownView = memo(function MarkdownView(props: MarkdownViewProps) {
  const { text, streaming = false, cwd, onOpenFile, allowRemoteMedia = false } = props;
  const shown = useRevealedText(text, streaming, props.revealOnMount ?? streaming, props.paced ?? false);
  const openRef = useRef(onOpenFile);
  openRef.current = onOpenFile;

  const components = useMemo<Components>(
    () => ({
      code: (p: CodeProps) => <FencedCode {...p} onOpenFile={(path, line) => openRef.current?.(path, line)} />,
      inlineCode: ({ children }: CodeProps) => {
        const value = textOf(children);
        if (!inlineCodeIsFile(value)) return <code className="markdown-inline-code" data-streamdown="inline-code">{children}</code>;
        const target = resolveLinkTarget(value, cwd);
        const open = target && openRef.current ? () => openRef.current?.(target.path, target.line, target.column) : undefined;
        return (
          <code
            className="markdown-inline-code markdown-file-code"
            data-streamdown="inline-code"
            data-file-code={value}
            role={open ? "link" : undefined}
            tabIndex={open ? 0 : undefined}
            onClick={open}
            onKeyDown={(e) => {
              if (open && (e.key === "Enter" || e.key === " ")) {
                e.preventDefault();
                open();
              }
            }}
          >
            <File size={11} aria-hidden className="markdown-file-code-icon" />
            {children}
          </code>
        );
      },
      a: ({ href, children, node: _node, ...rest }: ComponentProps<"a"> & { node?: unknown }) => {
        const target = href && !isExternalReference(href) ? resolveLinkTarget(decodeURIComponent(href), cwd) : null;
        if (target) {
          return (
            <a
              {...rest}
              href={href}
              className="chat-link"
              data-file-link={target.path}
              onClick={(e) => {
                e.preventDefault();
                openRef.current?.(target.path, target.line, target.column);
              }}
            >
              {children}
            </a>
          );
        }
        return (
          <a {...rest} href={href} className="chat-link" target="_blank" rel="noreferrer noopener">
            {children}
          </a>
        );
      },
      img: ({ src, alt }: ComponentProps<"img">) => {
        const source = typeof src === "string" ? src : "";
        if (source.startsWith("data:image/")) return <img src={source} alt={alt ?? ""} />;
        if (allowRemoteMedia && ATTACHMENT_PREFIXES.some((p) => source.startsWith(p))) return <img src={source} alt={alt ?? ""} />;
        // Project images need the project file reader; until it is there they show their alt text.
        if (source.startsWith(`${PROJECT_IMAGE_PROTOCOL}:`)) return blockedImage(alt || source.split("/").pop() || "Image", source);
        return blockedImage(alt, source);
      },
      table: ({ children }: ComponentProps<"table">) => <TableShell>{children}</TableShell>,
    }),
    [cwd, allowRemoteMedia],
  );
  const rehypePlugins = useMemo(() => markdownRehypePlugins(allowRemoteMedia), [allowRemoteMedia]);

  return (
    <Streamdown
      className={["agent-markdown", props.className].filter(Boolean).join(" ")}
      dir="auto"
      mode="streaming"
      parseIncompleteMarkdown={false}
      controls={false}
      lineNumbers
      remarkPlugins={[remarkGfm]}
      rehypePlugins={rehypePlugins}
      components={components}
      BlockComponent={MarkdownBlock}
      isAnimating={streaming}
    >
      {shown}
    </Streamdown>
  );
});
