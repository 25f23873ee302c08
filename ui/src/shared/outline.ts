// The rounded-rectangle outline that the focus timer draws its progress along.

/**
 * A w × h box inset by `inset`, with corners as quadratic curves reaching `r` along each edge,
 * from the top centre clockwise.
 */
export function outlinePath(w: number, h: number, inset = 4, r = 14): string {
  const left = inset;
  const right = w - inset;
  const top = inset;
  const bottom = h - inset;
  const rr = Math.max(0, Math.min(r, (right - left) / 2, (bottom - top) / 2));
  return [
    `M ${w / 2} ${top}`,
    `H ${right - rr}`,
    `Q ${right} ${top} ${right} ${top + rr}`,
    `V ${bottom - rr}`,
    `Q ${right} ${bottom} ${right - rr} ${bottom}`,
    `H ${left + rr}`,
    `Q ${left} ${bottom} ${left} ${bottom - rr}`,
    `V ${top + rr}`,
    `Q ${left} ${top} ${left + rr} ${top}`,
    'Z',
  ].join(' ');
}
