// Which tasks a view shows and in what order, and the tag suggestions of the typed line.
import { dateKey } from './quickAdd';
import type { TaskTag, TodoItem } from './store';

export type TaskFilter = { kind: 'all' } | { kind: 'today' } | { kind: 'tag'; id: string };

export function visibleTasks(todos: TodoItem[], tags: TaskTag[], filter: TaskFilter, now: Date): TodoItem[] {
  const today = dateKey(now);
  const kept = todos.filter((t) => {
    if (filter.kind === 'today') return t.due !== undefined && t.due <= today;
    if (filter.kind === 'tag' && tags.some((g) => g.id === filter.id)) return t.tags.includes(filter.id);
    return true;
  });
  // Array.prototype.sort is stable: ties keep insertion order.
  return kept.sort((a, b) => {
    if (a.done !== b.done) return a.done ? 1 : -1;
    if (a.due === b.due) return 0;
    if (a.due === undefined) return 1;
    if (b.due === undefined) return -1;
    return a.due < b.due ? -1 : 1;
  });
}

/** The partial "#name" the line ends in, or null. */
export function partialTag(line: string): string | null {
  const m = /(?:^|\s)#([A-Za-z0-9_-]*)$/.exec(line);
  return m ? m[1]!.toLowerCase() : null;
}

export function tagSuggestions(line: string, tags: TaskTag[]): TaskTag[] {
  const partial = partialTag(line);
  if (partial === null) return [];
  return tags.filter((t) => t.name.startsWith(partial)).slice(0, 4);
}

/** The line with its partial "#..." replaced by the chosen tag and a space. */
export const completeTag = (line: string, name: string) => line.replace(/#[A-Za-z0-9_-]*$/, `#${name} `);

/** Milliseconds from `now` to the next local midnight. */
export function msToMidnight(now: Date): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime() - now.getTime();
}
