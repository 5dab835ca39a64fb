// Calls to the core that never throw synchronously: a page without the bridge
// (tests, a plain browser) sees a rejected promise like any failed command.

import { invokeRaw, type Invoke } from "../bridge/core";

export const call: Invoke = (async (name: string, args: unknown = {}) => invokeRaw(name, args)) as Invoke;
