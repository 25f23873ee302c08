// The tasks and their tags, shared by both windows: each action reads the stored record again
// just before it changes it, so a write of the other window is not undone.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { isRecord, recordStorage, registerSyncedStore } from '../../stores/persisted';
import { cutText, MAX_TEXT, parseQuickAdd } from './quickAdd';

export interface TodoItem {
  id: string;
  text: string;
  done: boolean;
  createdAt: number;
  doneAt?: number;
  due?: string;
  tags: string[];
}

export interface TaskTag {
  id: string;
  name: string;
  color: string;
}

export interface TodoData {
  todos: TodoItem[];
  tags: TaskTag[];
}

export interface TodoState extends TodoData {
  ensureTag(name: string): string | undefined;
  addTask(line: string): boolean;
  toggleTodo(id: string): void;
  deleteTodo(id: string): void;
  clearDone(): void;
  setDue(id: string, due: string | undefined): void;
  toggleTag(taskId: string, tagId: string): void;
  /** False when the name is empty or another tag has it. */
  renameTag(tagId: string, name: string): boolean;
  recolorTag(tagId: string, color: string): void;
  deleteTag(tagId: string): void;
}

export const TODOS_KEY = 'tirvane-todos';
export const TODOS_VERSION = 2;
export const MAX_TAGS = 12;
export const TAG_PALETTE = ['#5AC8FA', '#AF52DE', '#FF9F0A', '#FF6B6B', '#FFD60A', '#64D2FF', '#BF5AF2', '#8E8E93'] as const;

export const normaliseTagName = (name: string) => cutText(name.trim().toLowerCase(), 20).trim();

const str = (v: unknown): v is string => typeof v === 'string';
const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

function itemOf(v: unknown): TodoItem | null {
  if (!isRecord(v) || !str(v.id) || !str(v.text)) return null;
  const item: TodoItem = {
    id: v.id,
    text: v.text,
    done: v.done === true,
    createdAt: typeof v.createdAt === 'number' ? v.createdAt : 0,
    tags: Array.isArray(v.tags) ? v.tags.filter(str) : [],
  };
  if (typeof v.doneAt === 'number') item.doneAt = v.doneAt;
  if (str(v.due) && DATE_KEY.test(v.due)) item.due = v.due;
  return item;
}

const tagOf = (v: unknown): TaskTag | null =>
  isRecord(v) && str(v.id) && str(v.name) && str(v.color) ? { id: v.id, name: v.name, color: v.color } : null;

/** What of a stored state passes the checks. */
export function sanitiseTodos(v: unknown): TodoData {
  const s = isRecord(v) ? v : {};
  const list = <T>(x: unknown, of: (e: unknown) => T | null) => (Array.isArray(x) ? x.map(of).filter((e): e is T => e !== null) : []);
  return { todos: list(s.todos, itemOf), tags: list(s.tags, tagOf).slice(0, MAX_TAGS) };
}

/**
 * Older records lose their tags and keep every task; a newer build's record loads as it is,
 * so going back a version loses nothing.
 */
export function migrateTodos(stored: unknown, version: number, newId: () => string, now: number): unknown {
  if (version >= TODOS_VERSION) return stored;
  const s = isRecord(stored) ? stored : {};
  const todos = (Array.isArray(s.todos) ? s.todos : []).filter(isRecord).map((t) => {
    const item: Record<string, unknown> = {
      id: str(t.id) && t.id ? t.id : newId(),
      text: str(t.text) ? t.text : '',
      done: Boolean(t.done),
      createdAt: typeof t.createdAt === 'number' ? t.createdAt : now,
      tags: [],
    };
    if (t.doneAt !== undefined && t.doneAt !== null && t.doneAt !== '') item.doneAt = t.doneAt;
    if (t.due !== undefined && t.due !== null && t.due !== '') item.due = t.due;
    return item;
  });
  return { todos, tags: [] };
}

export interface TodoStoreOptions {
  newId?: () => string;
  now?: () => Date;
}

export function createTodoStore({ newId = () => crypto.randomUUID(), now = () => new Date() }: TodoStoreOptions = {}) {
  const storage = recordStorage<Partial<TodoData>>();
  return create<TodoState>()(
    persist(
      (set, get) => {
        // The stored record as it is now (the other window may have written it), else ours.
        const fresh = (): TodoData => {
          const stored = storage?.getItem(TODOS_KEY) as { state: unknown; version: number } | null | undefined;
          if (!stored) return { todos: get().todos, tags: get().tags };
          return sanitiseTodos(migrateTodos(stored.state, stored.version, newId, now().getTime()));
        };
        const change = (fn: (d: TodoData) => Partial<TodoData> | null) => {
          const base = fresh();
          const next = fn(base);
          set({ ...base, ...(next ?? {}) });
        };
        const withTag = (d: TodoData, name: string): [TodoData, string | undefined] => {
          const n = normaliseTagName(name);
          if (!n) return [d, undefined];
          const found = d.tags.find((t) => t.name === n);
          if (found) return [d, found.id];
          if (d.tags.length >= MAX_TAGS) return [d, undefined];
          const tag = { id: newId(), name: n, color: TAG_PALETTE[d.tags.length % TAG_PALETTE.length]! };
          return [{ ...d, tags: [...d.tags, tag] }, tag.id];
        };
        const mapTodos = (id: string, fn: (t: TodoItem) => TodoItem) => change((d) => ({ todos: d.todos.map((t) => (t.id === id ? fn(t) : t)) }));
        return {
          todos: [],
          tags: [],
          ensureTag: (name) => {
            let id: string | undefined;
            change((d) => {
              const [next, got] = withTag(d, name);
              id = got;
              return next;
            });
            return id;
          },
          addTask: (line) => {
            const parsed = parseQuickAdd(line, now());
            if (!parsed.text) return false;
            change((d) => {
              let data = d;
              const ids: string[] = [];
              for (const name of parsed.tags) {
                const [next, id] = withTag(data, name);
                data = next;
                if (id && !ids.includes(id)) ids.push(id);
              }
              const item: TodoItem = { id: newId(), text: cutText(parsed.text, MAX_TEXT), done: false, createdAt: now().getTime(), tags: ids };
              if (parsed.due) item.due = parsed.due;
              return { tags: data.tags, todos: [...data.todos, item] };
            });
            return true;
          },
          toggleTodo: (id) =>
            mapTodos(id, (t) => {
              if (t.done) {
                const { doneAt: _, ...rest } = t;
                return { ...rest, done: false };
              }
              return { ...t, done: true, doneAt: now().getTime() };
            }),
          deleteTodo: (id) => change((d) => ({ todos: d.todos.filter((t) => t.id !== id) })),
          clearDone: () => change((d) => ({ todos: d.todos.filter((t) => !t.done) })),
          setDue: (id, due) =>
            mapTodos(id, (t) => {
              const { due: _, ...rest } = t;
              return due ? { ...rest, due } : rest;
            }),
          toggleTag: (taskId, tagId) =>
            mapTodos(taskId, (t) => ({ ...t, tags: t.tags.includes(tagId) ? t.tags.filter((x) => x !== tagId) : [...t.tags, tagId] })),
          renameTag: (tagId, name) => {
            const n = normaliseTagName(name);
            let ok = false;
            change((d) => {
              // Two tags of one name could not be told apart, and quick-add would find only one.
              if (!n || d.tags.some((t) => t.name === n && t.id !== tagId)) return null;
              ok = d.tags.some((t) => t.id === tagId);
              return { tags: d.tags.map((t) => (t.id === tagId ? { ...t, name: n } : t)) };
            });
            return ok;
          },
          recolorTag: (tagId, color) => change((d) => ({ tags: d.tags.map((t) => (t.id === tagId ? { ...t, color } : t)) })),
          deleteTag: (tagId) =>
            change((d) => ({
              tags: d.tags.filter((t) => t.id !== tagId),
              todos: d.todos.map((t) => (t.tags.includes(tagId) ? { ...t, tags: t.tags.filter((x) => x !== tagId) } : t)),
            })),
        };
      },
      {
        name: TODOS_KEY,
        version: TODOS_VERSION,
        storage,
        partialize: ({ todos, tags }) => ({ todos, tags }),
        migrate: (stored, version) => migrateTodos(stored, version, newId, now().getTime()) as Partial<TodoState>,
        merge: (stored, current) => ({ ...current, ...sanitiseTodos(stored) }),
      },
    ),
  );
}

export const useTodoStore = createTodoStore();
registerSyncedStore(TODOS_KEY, useTodoStore);
