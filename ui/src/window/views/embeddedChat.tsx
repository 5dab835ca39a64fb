// A chat shown inside another view (a Whiteboard sheet's dock, the Activity
// view's Ask mode): the session's pane with an agent composer whose turns go
// through the window's turn driver.

import { AgentChatComposer } from "../../composer";
import { windowTurnDriver } from "../../turns";
import type { Session } from "../../workspace";
import { SessionPaneView } from "./paneViews";

const noop = () => undefined;

export function EmbeddedChat({ session, focused = false }: { session: Session; focused?: boolean }) {
  return (
    <SessionPaneView
      session={session}
      inSplit={false}
      focused={focused}
      composerFocusToken={0}
      onFocus={noop}
      onClose={noop}
      composer={
        <AgentChatComposer
          sessionId={session.id}
          name="Agent"
          focused={focused}
          onSend={(text, attachments) => windowTurnDriver()?.submitTurn(session.id, text, attachments) ?? false}
          onStop={session.busy ? () => void windowTurnDriver()?.stopTurn(session.id) : undefined}
        />
      }
    />
  );
}
