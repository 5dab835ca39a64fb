// Dotted version numbers: the first three numbers of a version text, compared.

export type Triple = [number, number, number];

/** The first three dot-separated numbers of a version text. */
export function versionTriple(text: string | undefined | null): Triple | undefined {
  const m = /(\d+)\.(\d+)\.(\d+)/.exec(text ?? "");
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : undefined;
}

export function compareTriples(a: Triple, b: Triple): number {
  for (let i = 0; i < 3; i += 1) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
}
