// Calls to the core that never throw synchronously: a page without the bridge
// (tests, a plain browser) sees a rejected promise like any failed command.

import { invoke } from "../bridge/core";

export async function call<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(name, args);
}
