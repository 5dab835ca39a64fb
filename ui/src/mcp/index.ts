// MCP servers: their discovery per project folder, what a composer can tag
// a message with, and the tags in a message's text.
export * from "./servers";
