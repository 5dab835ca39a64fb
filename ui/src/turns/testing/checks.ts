// The core's answers to the checks a turn makes before it is sent, for tests
// that run turns over the fake bridge: every project folder is where it was
// (unless `moves` says it moved, or, with null, that it is gone), and no
// session is bound to a conversation the agent tool recorded itself.
import type { FakeBridge } from "../../harness/testing/fakeBridge";

export function answerTurnChecks(bridge: FakeBridge, moves: Record<string, string | null> = {}, binding: { key: string; cwd: string | null } | null = null): void {
  bridge.handle("resolve_project_location", (args) => {
    const path = String(args.path);
    const to = path in moves ? moves[path] : path;
    return to === null ? null : { path: to, identity: `folder:${to}` };
  });
  bridge.handle("provider_sessions_for_session", () => binding);
  bridge.handle("provider_sessions_validate_source", () => "native-1");
}
