// The settings window's root view.
export function ControlCenter() {
  return null;
}
