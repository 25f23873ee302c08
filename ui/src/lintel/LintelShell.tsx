export function LintelShell() {
  return null;
}
