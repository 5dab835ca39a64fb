// The Providers settings: CLI versions, update notices and the readiness of each agent tool.
export * from "./versions";
