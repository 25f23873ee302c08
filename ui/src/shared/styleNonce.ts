// The nonce the program gave this page's styles, for the style elements that libraries add
// (motion's pop-out layout writes one); without it the page's policy refuses them.
export function styleNonce(doc: Document = document): string | undefined {
  return doc.querySelector<HTMLStyleElement>('style[nonce]')?.nonce || undefined;
}
