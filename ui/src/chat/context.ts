import { createContext } from "react";

export interface TranscriptContextValue {
  visible: boolean;
  /** Markdown may use the paced reveal: the transcript is not bottom-aligned. */
  paced: boolean;
  sessionId?: string;
}

export const TranscriptContext = createContext<TranscriptContextValue>({ visible: true, paced: false });
