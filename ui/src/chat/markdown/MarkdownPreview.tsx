// The two small views of a markdown file: the rendered preview and the raw
// source with its heading lines marked.

import { memo, type ReactNode } from "react";
import { MarkdownView, type MarkdownViewProps } from "./MarkdownView";

export interface MarkdownPreviewProps extends Pick<MarkdownViewProps, "text" | "streaming" | "cwd" | "onOpenFile" | "hardBreaks" | "documentPath" | "localMedia"> {
  header?: ReactNode;
  className?: string;
}

/** A focusable scrolling region with the header and then the rendered text. */
export function MarkdownPreview({ header, className, ...markdown }: MarkdownPreviewProps) {
  return (
    <div role="region" aria-label="Markdown preview" tabIndex={0} className={["markdown-preview", className].filter(Boolean).join(" ")}>
      {header}
      <MarkdownView {...markdown} />
    </div>
  );
}

/** ATX headings: up to three spaces, one to six "#", then a space or the end of the line. */
const HEADING = /^ {0,3}#{1,6}(?:[ \t]|$)/;

export const isHeadingLine = (line: string) => HEADING.test(line);

/** A focusable scrolling region with the text as written, wrapping, heading lines marked. */
export const MarkdownSource = memo(function MarkdownSource({ text }: { text: string }) {
  const lines = text.split("\n");
  return (
    <div role="region" aria-label="Markdown source" tabIndex={0} className="markdown-source">
      <pre className="markdown-source-text">
        {lines.map((line, i) => (
          <span key={i} className={isHeadingLine(line) ? "markdown-source-heading" : undefined}>
            {line}
            {i < lines.length - 1 ? "\n" : null}
          </span>
        ))}
      </pre>
    </div>
  );
});
