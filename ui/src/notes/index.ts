// Notes: the client other features save notes through.
export * from "./notes";
export * from "./noteImages";
