// Narrowing of untyped JSON from the agent tools: each reads one value as the
// shape the caller expects, or gives the empty value of that shape.
export type Obj = Record<string, unknown>;
// A plain object: not null, not an array.
export const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
export const obj = (v: unknown): Obj | undefined => (isObj(v) ? v : undefined);
export const str = (v: unknown): string => (typeof v === "string" ? v : "");
export const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
