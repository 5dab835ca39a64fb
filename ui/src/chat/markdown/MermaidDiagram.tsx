// A mermaid diagram, drawn once its fence is complete with the renderer in
// strict mode; while streaming, or when drawing fails, it is code.

import { useEffect, useState } from "react";
import { BlockActions } from "./BlockActions";
import { CodeBlock } from "./CodeBlock";
import { parseFence } from "./codeFence";

type Mermaid = typeof import("mermaid").default;
let loaded: Promise<Mermaid> | null = null;
let initialisedTheme: string | null = null;

function loadMermaid(): Promise<Mermaid> {
  loaded ??= import("mermaid").then((m) => m.default);
  loaded.catch(() => (loaded = null));
  return loaded;
}

const isLight = () => document.documentElement.classList.contains("theme-light");

function hash(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(31, h) + text.charCodeAt(i)) | 0;
  return (h >>> 0).toString(36);
}

/** Draws a diagram to SVG text; rejects when the code does not parse. */
export async function renderMermaid(code: string): Promise<string> {
  const mermaid = await loadMermaid();
  const theme = isLight() ? "default" : "dark";
  if (initialisedTheme !== theme) {
    mermaid.initialize({ startOnLoad: false, securityLevel: "strict", suppressErrorRendering: true, theme });
    initialisedTheme = theme;
  }
  const { svg } = await mermaid.render(`mermaid-${hash(code)}${Date.now().toString(36)}`, code);
  return svg;
}

const FENCE = parseFence("mermaid", undefined);

/** A diagram copied back as its fence. */
export const mermaidFence = (code: string) => `\`\`\`mermaid\n${code.replace(/\n$/, "")}\n\`\`\``;

export function MermaidDiagram({ code, incomplete }: { code: string; incomplete: boolean }) {
  const [state, setState] = useState<{ code: string; svg?: string; failed?: boolean } | null>(null);
  const [scheme, setScheme] = useState(isLight);

  useEffect(() => {
    const observer = new MutationObserver(() => setScheme(isLight()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (incomplete) return;
    let live = true;
    renderMermaid(code).then(
      (svg) => live && setState({ code, svg }),
      () => live && setState({ code, failed: true }),
    );
    return () => {
      live = false;
    };
  }, [code, incomplete, scheme]);

  if (incomplete || (state?.code === code && state.failed)) {
    return <CodeBlock code={code} fence={FENCE} incomplete={incomplete} iconName="diagram.mmd" copyLabel="diagram" />;
  }
  if (state?.code !== code || !state.svg) return <div className="mermaid-block mermaid-placeholder" aria-busy="true" />;
  return (
    <div className="relative" data-overlay-actions>
      <BlockActions label="diagram" content={() => ({ text: mermaidFence(code) })} />
      <div className="mermaid-block" data-mermaid-diagram dangerouslySetInnerHTML={{ __html: state.svg }} />
    </div>
  );
}
