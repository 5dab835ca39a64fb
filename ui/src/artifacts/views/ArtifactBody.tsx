// An artifact's body: a document as agent Markdown with hard line breaks
// (file links resolve in its source folder), an html artifact in its frame.

import { MarkdownView } from "../../chat";
import type { ArtifactRecord } from "../client";
import { HtmlArtifactFrame } from "./HtmlArtifactFrame";

export function ArtifactBody({ artifact, onOpenFile }: { artifact: ArtifactRecord; onOpenFile?: (path: string, line?: number, column?: number) => void }) {
  if (artifact.kind === "html") return <HtmlArtifactFrame id={artifact.id} title={artifact.title} version={artifact.updatedAt} />;
  return <MarkdownView text={artifact.body} cwd={artifact.sourceCwd} onOpenFile={onOpenFile} hardBreaks />;
}
