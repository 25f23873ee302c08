// The update schedule and its alert: raised when an update becomes due, once per rise.
import { startUpdateSchedule, type UpdateState } from '../../stores/update';
import type { Listen, Stop, TaskContext } from './context';

export interface UpdateSource {
  getState(): UpdateState;
  subscribe(listener: (state: UpdateState, previous: UpdateState) => void): () => void;
}

export function startUpdateTask(ctx: TaskContext, store: UpdateSource & Parameters<typeof startUpdateSchedule>[0]): Stop {
  const raise = (s: UpdateState) => {
    if (!s.version) return;
    ctx.enqueue({
      type: 'alert',
      id: `update-${s.version}-${ctx.now()}`,
      kind: 'update',
      label: 'Update available',
      hero: s.version,
      heroKind: 'number',
      sub: 'Ready to install',
      accent: '#0A84FF',
      glyph: { kind: 'download', progress: 1 },
      actions: [
        { id: 'install', label: 'Update', primary: true },
        { id: 'later', label: 'Later' },
      ],
      ttl: 20_000,
    });
  };
  const unregister = ctx.actions.register('update', (action) => {
    if (action === 'install') void store.getState().install();
    else if (action === 'later') store.getState().dismiss();
  });
  if (store.getState().shouldAlert) raise(store.getState());
  const unsubscribe = store.subscribe((s, previous) => {
    if (s.shouldAlert && !previous.shouldAlert) raise(s);
  });
  const stopSchedule = startUpdateSchedule(store, ctx.listen as Listen);
  return () => {
    stopSchedule();
    unsubscribe();
    unregister();
  };
}
