// The composer's view of a thread's operator access: on once an operator
// message went out, until the user turns it off. Turned off while a turn
// runs, access ends once that turn finished.

import { useCallback, useEffect, useState } from "react";
import { disableOperator, hasExternalTurn, operatorAccessOn } from "../turns";
import { currentSessionHost, type Session } from "../workspace";

export const OPERATOR_OFF_AFTER_TURN = "Turn Operator off after the current turn finishes";
export const OPERATOR_OFF_NOW = "Turn off Operator access for later messages";

export interface OperatorAccess {
  on: boolean;
  /** The label of the chip's clear button. */
  offLabel: string;
  /** Turns access off now, or after the running turn. */
  disable(): void;
}

export function useOperatorAccess(session: Pick<Session, "id" | "busy" | "blocks">): OperatorAccess {
  const on = operatorAccessOn(session.blocks);
  const busy = !!session.busy;
  const [pending, setPending] = useState(false);
  const run = useCallback(() => {
    const host = currentSessionHost();
    if (host) void disableOperator(host, session.id, hasExternalTurn);
  }, [session.id]);
  useEffect(() => {
    if (!pending || busy) return;
    setPending(false);
    if (on) run();
  }, [pending, busy, on, run]);
  useEffect(() => setPending(false), [session.id]);
  const disable = useCallback(() => (busy ? setPending(true) : run()), [busy, run]);
  return { on, offLabel: busy ? OPERATOR_OFF_AFTER_TURN : OPERATOR_OFF_NOW, disable };
}
