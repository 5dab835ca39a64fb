// A fenced code block in the program's shell: the file icon, the path button
// or language label, the copy action and the highlighted body. Highlighting is
// incremental: while the code only grows, the complete lines of the previous
// result stay and the rest shows plain until the new result arrives.

import { memo, useEffect, useMemo, useRef, useState } from "react";
import { FileIcon } from "../../files";
import { cachedHighlight, highlightCode } from "../../lib/highlight/client";
import { TRANSCRIPT_THEMES } from "../../lib/highlight/languages";
import type { HighlightTokens } from "../../lib/highlight/highlightCache";
import { tokenStyle } from "../../lib/highlight/tokenStyle";
import { copyableCode, fenceIconName, highlightLanguage, PLAIN_TEXT_NAMES, type FenceInfo } from "./codeFence";
import { useFlag } from "./flags";
import { BlockActions, useBlockActionCount } from "./BlockActions";

export interface CodeBlockProps {
  code: string;
  fence: FenceInfo;
  incomplete: boolean;
  /** Icon name instead of the fence's own (diagrams shown as code). */
  iconName?: string;
  /** The actions' label ("code" unless a diagram's fallback says otherwise) and what copying takes. */
  copyLabel?: string;
  copyText?: (code: string) => string;
  onOpenFile?: (path: string, line?: number) => void;
  cwd?: string;
}

type Token = HighlightTokens["tokens"][number][number];

const CodeLine = memo(function CodeLine({ tokens, text, className, line }: { tokens?: Token[]; text: string; className: string; line?: number }) {
  if (tokens ? tokens.length === 0 || tokens.every((t) => t.content === "") : text === "") {
    return <span className={`block ${className}`} data-line={line}><br /></span>;
  }
  return (
    <span className={`block ${className}`} data-line={line}>
      {tokens ? tokens.map((t, i) => <span key={i} className="markdown-code-token" style={tokenStyle(t)}>{t.content}</span>) : text}
    </span>
  );
}, (a, b) => a.className === b.className && a.line === b.line && a.text === b.text && sameTokens(a.tokens, b.tokens));

function sameTokens(a?: Token[], b?: Token[]): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  return a.every((t, i) => t.content === b[i].content && t.color === b[i].color && t.bgColor === b[i].bgColor && JSON.stringify(t.htmlStyle) === JSON.stringify(b[i].htmlStyle));
}

export function CodeBlock({ code, fence, incomplete, iconName, onOpenFile, copyLabel, copyText }: CodeBlockProps) {
  const wrap = useFlag("codeWrap");
  const language = highlightLanguage(fence.language);
  const request = useMemo(() => ({ code, language, themes: TRANSCRIPT_THEMES }), [code, language]);
  const [result, setResult] = useState<{ code: string; tokens: HighlightTokens } | null>(() => {
    const hit = cachedHighlight(request);
    return hit ? { code, tokens: hit } : null;
  });
  useEffect(() => {
    if (result?.code === code) return;
    return highlightCode(request, (tokens) => setResult({ code, tokens }), incomplete ? 0 : 1);
  }, [request, incomplete, code, result?.code]);

  const lines = code.replace(/\n$/, "").split("\n");
  // Lines of an older result stay while the code only grew past them.
  const complete = result ? (result.code === code ? result.tokens.tokens.length : code.startsWith(result.code) ? result.code.split("\n").length - 1 : 0) : 0;
  const lineClass = [wrap ? "markdown-code-wrapped" : "", fence.lineNumbers ? "markdown-code-numbered-line" : ""].join(" ").trim();

  const actionCount = useBlockActionCount();
  const plainLabel = PLAIN_TEXT_NAMES.has(fence.language);
  return (
    <div className="markdown-code-shell" data-code-language={language} data-code-titled={!!fence.path || fence.label !== "" || undefined} style={{ "--code-actions-width": `${actionCount * 24 + (actionCount - 1) * 2}px` } as React.CSSProperties}>
      <div data-streamdown="code-block" data-incomplete={incomplete || undefined}>
        <div data-streamdown="code-block-header">
          <span className="markdown-code-icon" data-file-icon={iconName ?? fenceIconName(fence)} aria-hidden>
            <FileIcon name={iconName ?? fenceIconName(fence)} size={12} />
          </span>
          {fence.path ? (
            <button
              type="button"
              className="markdown-code-path markdown-code-path-link"
              title={fence.path}
              data-code-path={fence.path}
              data-code-line={fence.startLine}
              disabled={!onOpenFile}
              onClick={() => onOpenFile?.(fence.path!, fence.startLine)}
            >
              {fence.fileName}
            </button>
          ) : (
            <span className="markdown-code-fallback-label">{plainLabel ? fence.label : fence.label}</span>
          )}
          <BlockActions label={copyLabel ?? "code"} className="markdown-code-actions" disabled={incomplete} content={() => ({ text: copyText ? copyText(code) : copyableCode(code) })} />
        </div>
        <div data-streamdown="code-block-body" data-language={language}>
          <pre>
            <code style={fence.lineNumbers ? { counterReset: `line ${fence.startLine - 1}` } : undefined}>
              {lines.map((text, i) => (
                <CodeLine key={i} text={text} className={lineClass} line={fence.lineNumbers ? fence.startLine + i : undefined} tokens={i < complete ? result!.tokens.tokens[i] : undefined} />
              ))}
            </code>
          </pre>
        </div>
      </div>
    </div>
  );
}
