import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { addDays, dateKey, dueLabel, parseQuickAdd } from './quickAdd';
import { createTodoStore, migrateTodos, TODOS_KEY, type TodoItem } from './store';
import { completeTag, msToMidnight, tagSuggestions, visibleTasks } from './tasks';

// Friday 2025-03-07, noon local.
const FRIDAY = new Date(2025, 2, 7, 12);

describe('quick add', () => {
  it.each([
    ['buy milk #home tomorrow', 'buy milk', ['home'], '2025-03-08'],
    ['#Home #home call mum', 'call mum', ['home'], undefined],
    ['pay rent in 3 days', 'pay rent', [], '2025-03-10'],
    ['pay rent in 3d', 'pay rent', [], '2025-03-10'],
    ['pay rent In 3 Days', 'pay rent', [], '2025-03-10'],
    ['pay rent in 3', 'pay rent in 3', [], undefined],
    ['ship in 0d', 'ship', [], '2025-03-07'],
    ['report friday.', 'report', [], '2025-03-14'],
    ['report fri', 'report', [], '2025-03-14'],
    ['report mon', 'report', [], '2025-03-10'],
    ['report fridays', 'report fridays', [], undefined],
    ['report thurs', 'report thurs', [], undefined],
    ['call tmrw!', 'call', [], '2025-03-08'],
    ['renew 2025-02-30', 'renew 2025-02-30', [], undefined],
    ['renew 2024-02-29', 'renew', [], '2024-02-29'],
    ['renew 2025-03-01 today', 'renew today', [], '2025-03-01'],
    ['x #a-b_c #café', 'x #café', ['a-b_c'], undefined],
    ['#a #b', '', ['a', 'b'], undefined],
  ])('%j → %j', (line, text, tags, due) => {
    expect(parseQuickAdd(line, FRIDAY)).toEqual(due ? { text, tags, due } : { text, tags });
  });

  it('cuts the text at 200 characters without splitting one', () => {
    const text = parseQuickAdd(`${'a'.repeat(199)}😀 tail`, FRIDAY).text;
    expect(Array.from(text)).toHaveLength(200);
    expect(text.endsWith('😀')).toBe(true);
  });
});

describe('local dates', () => {
  afterEach(() => vi.unstubAllEnvs());

  it.each(['Pacific/Kiritimati', 'America/Los_Angeles'])('are the local calendar day at 23:30 in %s', (zone) => {
    vi.stubEnv('TZ', zone);
    const late = new Date(2025, 2, 7, 23, 30);
    expect(dateKey(late)).toBe('2025-03-07');
    expect(parseQuickAdd('x tomorrow', late).due).toBe('2025-03-08');
    expect(msToMidnight(late)).toBe(30 * 60_000);
  });

  it('count calendar days across a clock change', () => {
    vi.stubEnv('TZ', 'America/Los_Angeles');
    // Clocks go forward on 2025-03-09: that day has 23 hours.
    const before = new Date(2025, 2, 8, 0, 30);
    expect(addDays(before, 1)).toBe('2025-03-09');
    expect(parseQuickAdd('x in 2d', before).due).toBe('2025-03-10');
    vi.stubEnv('TZ', 'Europe/Berlin');
    expect(addDays(new Date(2025, 9, 25, 23, 30), 1)).toBe('2025-10-26');
  });

  it.each([
    ['2025-03-07', 'Today', 'today'],
    ['2025-03-06', 'Overdue', 'overdue'],
    ['2025-03-08', 'Tomorrow', 'plain'],
    ['2025-03-14', 'Fri 14', 'plain'],
  ])('label %s as %s', (due, text, tone) => expect(dueLabel(due, FRIDAY)).toEqual({ text, tone }));
});

const task = (id: string, more: Partial<TodoItem> = {}): TodoItem => ({ id, text: id, done: false, createdAt: 0, tags: [], ...more });

describe('the list', () => {
  const todos = [
    task('undated'),
    task('done-overdue', { done: true, due: '2025-03-06' }),
    task('tomorrow', { due: '2025-03-08', tags: ['t1'] }),
    task('today', { due: '2025-03-07' }),
    task('overdue', { due: '2025-03-01', tags: ['t1'] }),
    task('undated-2'),
  ];
  const tags = [{ id: 't1', name: 'home', color: '#5AC8FA' }];

  it('sorts open before done, then by due day, undated last, ties as inserted', () => {
    expect(visibleTasks(todos, tags, { kind: 'all' }, FRIDAY).map((t) => t.id)).toEqual([
      'overdue', 'today', 'tomorrow', 'undated', 'undated-2', 'done-overdue',
    ]);
  });

  it('filters by today (overdue included) and by tag, a missing tag showing all', () => {
    expect(visibleTasks(todos, tags, { kind: 'today' }, FRIDAY).map((t) => t.id)).toEqual(['overdue', 'today', 'done-overdue']);
    expect(visibleTasks(todos, tags, { kind: 'tag', id: 't1' }, FRIDAY).map((t) => t.id)).toEqual(['overdue', 'tomorrow']);
    expect(visibleTasks(todos, tags, { kind: 'tag', id: 'gone' }, FRIDAY)).toHaveLength(6);
  });

  it('offers tags for the partial name at the end, and completes it', () => {
    const all = [{ id: 'a', name: 'alpha', color: '' }, { id: 'b', name: 'beta', color: '' }];
    expect(tagSuggestions('x #a', all).map((t) => t.name)).toEqual(['alpha']);
    expect(tagSuggestions('x #', all)).toHaveLength(2);
    expect(tagSuggestions('x#a', all)).toEqual([]);
    expect(completeTag('x #a', 'alpha')).toBe('x #alpha ');
  });
});

describe('the store', () => {
  let ids: number;
  const make = () => createTodoStore({ newId: () => `id${++ids}`, now: () => FRIDAY });
  beforeEach(() => {
    ids = 0;
    localStorage.clear();
  });

  it('adds parsed tasks, makes tags once with the palette in turn, and adds nothing for a bare line', () => {
    const s = make();
    expect(s.getState().addTask('buy milk #home tomorrow')).toBe(true);
    expect(s.getState().addTask('#a #b')).toBe(false);
    expect(s.getState().addTask('call #Home #work')).toBe(true);
    expect(s.getState().tags.map((t) => [t.name, t.color])).toEqual([['home', '#5AC8FA'], ['work', '#AF52DE']]);
    expect(s.getState().todos.map((t) => [t.text, t.due, t.tags])).toEqual([
      ['buy milk', '2025-03-08', ['id1']],
      ['call', undefined, ['id1', 'id3']],
    ]);
  });

  it('merges long tag names by their first 20 characters and stops at 12 tags', () => {
    const s = make();
    s.getState().addTask(`a #${'x'.repeat(25)} #${'x'.repeat(21)}`);
    expect(s.getState().tags.map((t) => t.name)).toEqual(['x'.repeat(20)]);
    for (let i = 0; i < 15; i++) s.getState().ensureTag(`t${i}`);
    expect(s.getState().tags).toHaveLength(12);
    expect(s.getState().addTask('b #overflow')).toBe(true);
    expect(s.getState().todos.at(-1)!.tags).toEqual([]);
  });

  it('ticks with a time, unticks without one, and deleting a tag takes it off every task', () => {
    const s = make();
    s.getState().addTask('a #home');
    const { id } = s.getState().todos[0]!;
    s.getState().toggleTodo(id);
    expect(s.getState().todos[0]).toMatchObject({ done: true, doneAt: FRIDAY.getTime() });
    s.getState().toggleTodo(id);
    expect(s.getState().todos[0]).not.toHaveProperty('doneAt');
    s.getState().deleteTag(s.getState().tags[0]!.id);
    expect(s.getState().todos[0]!.tags).toEqual([]);
  });

  it('refuses to rename a tag to a name another tag has', () => {
    const s = make();
    s.getState().addTask('a #home #work');
    const [home, work] = s.getState().tags;
    expect(s.getState().renameTag(work!.id, ' HOME ')).toBe(false);
    expect(s.getState().renameTag(work!.id, 'office')).toBe(true);
    expect(s.getState().tags.map((t) => t.name)).toEqual(['home', 'office']);
    expect(s.getState().renameTag(home!.id, 'home')).toBe(true);
  });

  it('builds on what the other window stored since, not on its own older copy', () => {
    const mine = make();
    const theirs = make();
    mine.getState().addTask('mine');
    theirs.getState().addTask('theirs');
    expect(JSON.parse(localStorage.getItem(TODOS_KEY)!).state.todos.map((t: TodoItem) => t.text)).toEqual(['mine', 'theirs']);
  });

  it('migrates an older record keeping every task and no tags, and loads a newer one as it is', async () => {
    const v1 = { todos: [{ id: 'a', text: 'keep me', done: true, doneAt: 5, due: '', tags: ['x'] }, { text: 'no id' }], tags: [{ id: 'x', name: 'x', color: '#fff' }] };
    expect(migrateTodos(v1, 1, () => 'new', 9)).toEqual({
      todos: [
        { id: 'a', text: 'keep me', done: true, createdAt: 9, doneAt: 5, tags: [] },
        { id: 'new', text: 'no id', done: false, createdAt: 9, tags: [] },
      ],
      tags: [],
    });
    const v3 = { todos: [task('future', { tags: ['t'] })], tags: [{ id: 't', name: 'later', color: '#fff' }] };
    localStorage.setItem(TODOS_KEY, JSON.stringify({ state: v3, version: 3 }));
    const s = make();
    await s.persist.rehydrate();
    expect(s.getState().todos.map((t) => t.id)).toEqual(['future']);
    expect(s.getState().tags.map((t) => t.name)).toEqual(['later']);
  });
});
