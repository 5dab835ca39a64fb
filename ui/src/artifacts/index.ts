// Artifacts: agents' documents and visuals, their client, the hook that keeps
// one fresh, their views and the window's reader.

import "./artifacts.css";

export {
  ARTIFACT_DELETED_EVENT,
  ARTIFACT_KINDS,
  ARTIFACT_SCHEME,
  ARTIFACTS_CHANGED_EVENT,
  artifactKindLabel,
  artifactPageUrl,
  collectArtifactCards,
  deleteArtifact,
  getArtifact,
  listArtifacts,
  saveArtifact,
  withArtifactCard,
  withoutArtifactCard,
  type ArtifactCardData,
  type ArtifactKind,
  type ArtifactRecord,
  type ArtifactUpsert,
} from "./client";
export { useArtifact, type ArtifactState } from "./useArtifact";
export { artifactTheme, type ArtifactTheme } from "./theme";
export { ArtifactBody } from "./views/ArtifactBody";
export { HtmlArtifactFrame } from "./views/HtmlArtifactFrame";
export { ArtifactReader, type ArtifactReaderProps } from "./views/ArtifactReader";
export { closeArtifactReader, openArtifactReader, shownArtifact, useShownArtifact } from "./readerState";
