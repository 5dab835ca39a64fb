export * from "./types";
export * from "./layout";
export * from "./entries";
export * from "./tabs";
export * from "./workspace";
