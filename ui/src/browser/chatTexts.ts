// The texts the browser hands to the chat: shortened addresses and texts,
// console entries, network requests and the page picker's feedback.

export interface ConsoleRow {
  kind: "console";
  level: string;
  text: string;
  source: string | null;
}

export interface NetworkRow {
  kind: "network";
  id: string;
  method: string;
  url: string;
  type: string;
  postData: string | null;
  requestHeaders?: Record<string, unknown>;
  done: boolean;
  status?: number;
  statusText?: string;
  mimeType?: string;
  responseHeaders?: Record<string, unknown>;
  error?: string;
  size?: number;
}

export interface ResponseBody {
  body: string;
  base64Encoded: boolean;
}

/** White space runs folded to one space, trimmed; longer than n: n − 1 characters and "…". */
export function shortenText(text: string, n: number): string {
  const folded = text.replace(/\s+/g, " ").trim();
  const chars = [...folded];
  return chars.length > n ? `${chars.slice(0, n - 1).join("")}…` : folded;
}

/** Origin, path and a short query (a long one as "?…"), shortened to n. */
export function shortAddress(address: string, n = 160): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return shortenText(address, n);
  }
  const origin = url.origin !== "null" ? url.origin : `${url.protocol}`;
  const query = url.search.length - 1 > 60 ? "?…" : url.search;
  return shortenText(`${origin}${url.pathname}${query}`, n);
}

/** A script source as a path and line: "/src/app.ts:12". */
export function sourcePath(source: string): string {
  const match = /^(.*?):(\d+)(?::\d+)?$/.exec(source);
  const address = match ? match[1] : source;
  let path: string;
  try {
    path = decodeURIComponent(new URL(address).pathname).replace(/^\/@fs\//, "/");
  } catch {
    return source;
  }
  return match ? `${path}:${match[2]}` : path;
}

export function consoleEntryText(row: ConsoleRow, page: string): string {
  const where = page ? ` on ${shortAddress(page)}` : "";
  const text = row.text.length > 4000 ? `${row.text.slice(0, 4000)}…` : row.text;
  const lines = [`Browser console ${row.level}${where}:`, text];
  if (row.source) lines.push(`at ${sourcePath(row.source)}`);
  return lines.join("\n");
}

/** A MIME type whose body is text worth showing or handing over. */
export function isTextLike(mimeType: string | undefined): boolean {
  return !!mimeType && (/^text\//i.test(mimeType) || /json|xml|javascript|graphql|x-www-form-urlencoded/i.test(mimeType));
}

export function networkRequestText(row: NetworkRow, body?: ResponseBody | null): string {
  const status = row.error
    ? `failed: ${row.error}`
    : row.status !== undefined
      ? [row.status, row.statusText].filter((p) => p !== undefined && p !== "").join(" ")
      : "pending";
  let statusLine = `status: ${status}`;
  if (row.mimeType) statusLine += ` · ${row.mimeType}`;
  if (row.size !== undefined) statusLine += ` · ${row.size} bytes`;
  const lines = [`Browser network request: ${row.method} ${shortAddress(row.url, 400)}`, statusLine];
  if (row.postData) lines.push("request body:", shortenText(row.postData, 2000));
  if (body) {
    if (body.base64Encoded) lines.push("response body: binary, not included");
    else {
      const trimmed = body.body.trim();
      lines.push(
        "response body:",
        trimmed.length > 3000 ? `${trimmed.slice(0, 3000)}… (${trimmed.length - 3000} more characters cut)` : trimmed,
      );
    }
  }
  return lines.join("\n");
}

/** Headers with string values, sorted by name without regard to case. */
export function headerList(headers: Record<string, unknown> | undefined): Array<[string, string]> {
  return Object.entries(headers ?? {})
    .filter((entry): entry is [string, string] => typeof entry[1] === "string")
    .sort((a, b) => a[0].toLowerCase().localeCompare(b[0].toLowerCase()));
}

export interface PickItem {
  comment?: string;
  tag?: string;
  text?: string;
  role?: string;
  ariaLabel?: string;
  href?: string;
  path?: string;
  components?: string[];
  source?: string;
  rect?: { x: number; y: number; width: number; height: number };
  styles?: Record<string, string>;
}

const STYLE_NAMES = ["font-size", "font-weight", "color", "background-color", "padding", "margin", "gap", "border-radius", "opacity"];

/** The feedback text of picked elements, for the chat. */
export function picksText(page: { url?: string; title?: string; viewport?: { width: number; height: number } }, items: PickItem[]): string {
  const head = [
    page.title ? shortenText(page.title, 80) : "",
    page.url ? shortAddress(page.url) : "",
    page.viewport ? `viewport ${page.viewport.width}×${page.viewport.height}` : "",
  ].filter(Boolean);
  const lines = [`Browser feedback on ${head.join(" · ")}`, "Each item: the change asked for, then how to find the element.", ""];
  items.forEach((item, index) => {
    const comment = item.comment?.trim() ? shortenText(item.comment, 1000) : "(no comment)";
    lines.push(`${index + 1}. ${comment}`);
    const text = item.text ? shortenText(item.text, 80) : "";
    const element = [
      item.tag ? `<${item.tag}>` : "",
      text ? JSON.stringify(text) : "",
      item.role ? `role=${item.role}` : "",
      item.ariaLabel && item.ariaLabel !== item.text ? `aria-label=${JSON.stringify(item.ariaLabel)}` : "",
      item.href ? `href=${item.href}` : "",
    ].filter(Boolean);
    lines.push(`   element: ${element.join(" ")}`);
    if (item.path) lines.push(`   selector: ${item.path}`);
    if (item.components?.length) lines.push(`   component: ${item.components.join(" < ")}`);
    if (item.source) lines.push(`   source: ${sourcePath(item.source)}`);
    const box = item.rect ? `box: ${item.rect.width}×${item.rect.height} at ${item.rect.x},${item.rect.y}` : "";
    const styles = STYLE_NAMES.filter((name) => item.styles?.[name]).map((name) => `${name}: ${item.styles?.[name]}`).join("; ");
    if (box || styles) lines.push(`   ${[box, styles].filter(Boolean).join(" · ")}`);
  });
  return lines.join("\n");
}
