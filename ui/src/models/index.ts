// The model registry, the user's model choices and the availability of each agent tool.
export * from "./registry";
export * from "./resolve";
export * from "./choices";
export * from "./sessions";
export * from "./availability";
export * from "./picker";
export * from "./toolCheck";
export * from "./pickerRefresh";
export * from "./views";
export * from "./quickSelector";
