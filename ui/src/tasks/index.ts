// Tasks: the client to the task store, the rules the views share and the composer's "#" picker.
export * from "./rules";
export * from "./tasks";
export * from "./viewRules";
