// A CSS colour at an opacity: hex digits appended to #RRGGBB, else a mix with transparent.
export function withAlpha(colour: string, alpha: number): string {
  if (/^#[0-9a-f]{6}$/i.test(colour)) {
    return colour + Math.round(alpha * 255).toString(16).padStart(2, '0').toUpperCase();
  }
  return `color-mix(in srgb, ${colour} ${Math.round(alpha * 100)}%, transparent)`;
}
