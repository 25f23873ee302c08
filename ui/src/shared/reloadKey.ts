// Ctrl+R reloads the page, in either case of the letter and with nothing else held.

export type KeyLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>;

export const isReloadKey = (e: KeyLike) =>
  e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey && (e.key === 'r' || e.key === 'R');

export function installReloadKey(target: Window = window, reload = () => target.location.reload()) {
  const onKey = (event: KeyboardEvent) => {
    if (!isReloadKey(event)) return;
    event.preventDefault();
    reload();
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
