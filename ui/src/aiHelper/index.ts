// The AI helper: the runner that asks a tool for one reply, the texts it writes for the user,
// and which helper tools are trusted.
export * from "./runner";
export * from "./texts";
export * from "./trust";
export * from "./promptImprove";
