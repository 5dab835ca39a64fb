// The user's model choices, the model pickers and the probe of each agent tool.
export * from "./resolve";
export * from "./choices";
export * from "./sessions";
export * from "./availability";
export * from "./picker";
export * from "./toolCheck";
export * from "./pickerRefresh";
export * from "./views";
export * from "./quickSelector";
export * from "./source";
