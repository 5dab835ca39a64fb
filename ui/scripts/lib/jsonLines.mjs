// Splits a child's standard output into trimmed, non-empty lines; each line
// goes to onLine with its parsed JSON (undefined when it is not JSON).
export function onJsonLines(stream, onLine) {
  let buffer = "";
  stream.on("data", (chunk) => {
    buffer += chunk;
    let nl;
    while ((nl = buffer.indexOf("\n")) >= 0) {
      const line = buffer.slice(0, nl).trim();
      buffer = buffer.slice(nl + 1);
      if (!line) continue;
      let parsed;
      try {
        parsed = JSON.parse(line);
      } catch {
        parsed = undefined;
      }
      onLine(line, parsed);
    }
  });
}
