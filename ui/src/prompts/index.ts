// Saved prompts: the store's client, their titles and ranking, and the
// trigger words ("!" and "#") the composers' pickers look for.
export * from "./savedPrompts";
export * from "./trigger";
