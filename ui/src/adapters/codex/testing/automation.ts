// What end-to-end tests reach of the orvo Codex store: the store connection
// against the real Codex app-server. Loaded only into a page that automation
// controls.
import { codexStoreConnection, type CodexStoreRequest, type CodexStoreResult } from "../codexStore";

export interface CodexStoreAutomation {
  connect(request: CodexStoreRequest): Promise<CodexStoreResult>;
}

export function exposeCodexStoreToAutomation(target: Window = window): void {
  const api: CodexStoreAutomation = { connect: codexStoreConnection };
  (target as unknown as { __ORVEX_CODEX_STORE_AUTOMATION__?: CodexStoreAutomation }).__ORVEX_CODEX_STORE_AUTOMATION__ = api;
}
