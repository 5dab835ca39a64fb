// Tasks: the store's list and the composer's "#" picker rules.
export * from "./tasks";
