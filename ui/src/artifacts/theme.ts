// The application's theme as an html artifact's page receives it: plain
// colour values (resolved here, so the page needs none of our variables),
// the fonts and a radius.

export interface ArtifactTheme {
  type: "orvex:theme";
  scheme: "light" | "dark";
  vars: Record<string, string>;
}

const COLOURS: [string, string][] = [
  ["--background", "var(--color-background-base)"],
  ["--foreground", "var(--color-content)"],
  ["--muted", "color-mix(in srgb, var(--color-content) 55%, var(--color-background-base))"],
  ["--surface", "color-mix(in srgb, var(--color-content) 5%, var(--color-background-base))"],
  ["--border", "color-mix(in srgb, var(--color-content) 12%, var(--color-background-base))"],
  ["--accent", "var(--color-accent)"],
  ["--link", "var(--link-color)"],
  ["--positive", "var(--color-diff-add)"],
  ["--negative", "var(--color-diff-del)"],
  ["--chart-1", "var(--color-accent)"],
  ["--chart-2", "#10b981"],
  ["--chart-3", "#f59e0b"],
  ["--chart-4", "#f43f5e"],
  ["--chart-5", "#a78bfa"],
  ["--chart-6", "#22d3ee"],
];

export function artifactTheme(doc: Document = document): ArtifactTheme {
  const root = doc.documentElement;
  const vars: Record<string, string> = {};
  const probe = doc.createElement("span");
  probe.style.display = "none";
  doc.body.appendChild(probe);
  try {
    for (const [name, source] of COLOURS) {
      probe.style.color = "";
      probe.style.color = source;
      vars[name] = getComputedStyle(probe).color;
    }
  } finally {
    probe.remove();
  }
  const computed = getComputedStyle(root);
  vars["--font-sans"] = computed.getPropertyValue("--font-sans").trim();
  vars["--font-mono"] = computed.getPropertyValue("--font-mono").trim();
  vars["--radius"] = "10px";
  return { type: "orvex:theme", scheme: root.classList.contains("theme-light") ? "light" : "dark", vars };
}
