// The tasks card: filter chips, the list with its row editors, tag suggestions and the entry line.
import { Check, Plus, X } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useRef, useState } from 'react';

import { springGentle, ThemeColors, ThemeTextSizes } from '../../shared/theme';
import { Card } from '../Card';
import { addDays, dueLabel, type DueTone } from './quickAdd';
import { useTodoStore, type TaskTag, type TodoItem } from './store';
import { completeTag, msToMidnight, tagSuggestions, visibleTasks, type TaskFilter } from './tasks';

const ACCENT = '#32D74B';
const AMBER = '#F5A623';
const RED = '#FF453A';
const TONE: Record<DueTone, string> = { today: AMBER, overdue: RED, plain: 'rgba(255,255,255,0.4)' };

/** Today's date, renewed at local midnight so that the labels follow. */
function useToday(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setTimeout(() => setNow(new Date()), msToMidnight(now) + 50);
    return () => clearTimeout(timer);
  }, [now]);
  return now;
}

function Chip({ label, colour, active, onClick }: { label: string; colour: string; active: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      data-chip={label}
      aria-pressed={active}
      onClick={onClick}
      className="shrink-0 rounded-full"
      style={{
        padding: '1px 7px',
        fontSize: ThemeTextSizes.xs,
        fontWeight: 600,
        color: active ? '#000' : colour,
        background: active ? colour : 'rgba(255,255,255,0.06)',
      }}
    >
      {label}
    </button>
  );
}

export default function TodoWidget() {
  const { todos, tags, addTask, clearDone } = useTodoStore();
  const now = useToday();
  const [filter, setFilter] = useState<TaskFilter>({ kind: 'all' });
  const [line, setLine] = useState('');
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);

  const shown = visibleTasks(todos, tags, filter, now);
  const active = filter.kind === 'tag' && !tags.some((t) => t.id === filter.id) ? { kind: 'all' as const } : filter;
  const carried = tags.filter((tag) => todos.some((t) => t.tags.includes(tag.id)));
  const suggestions = tagSuggestions(line, tags);
  const toggleEditor = (id: string) =>
    setOpen((old) => {
      const next = new Set(old);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  return (
    <Card widget="todo" style={{ gap: 6, padding: '10px 12px' }}>
      {todos.length > 0 && (
        <div className="flex overflow-x-auto" style={{ gap: 4, scrollbarWidth: 'none' }} data-filters>
          <Chip label="All" colour={ACCENT} active={active.kind === 'all'} onClick={() => setFilter({ kind: 'all' })} />
          <Chip label="Today" colour={AMBER} active={active.kind === 'today'} onClick={() => setFilter({ kind: 'today' })} />
          {carried.map((tag) => (
            <Chip
              key={tag.id}
              label={`#${tag.name}`}
              colour={tag.color}
              active={active.kind === 'tag' && active.id === tag.id}
              onClick={() => setFilter({ kind: 'tag', id: tag.id })}
            />
          ))}
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto overflow-x-hidden" style={{ scrollbarWidth: 'none' }} data-list>
        {shown.length === 0 ? (
          <div data-empty className="flex h-full items-center justify-center" style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t2 }}>
            {todos.length === 0 ? 'All clear' : 'Nothing here'}
          </div>
        ) : (
          <AnimatePresence initial={false}>
            {shown.map((task) => (
              <m.div
                key={task.id}
                layout
                initial={{ opacity: 0, x: -16 }}
                animate={{ opacity: 1, x: 0 }}
                exit={{ opacity: 0, x: 24 }}
                transition={springGentle}
              >
                <TaskRow task={task} tags={tags} now={now} onEdit={() => toggleEditor(task.id)} />
                {open.has(task.id) && <RowEditor task={task} tags={tags} now={now} />}
              </m.div>
            ))}
          </AnimatePresence>
        )}
      </div>
      {suggestions.length > 0 && (
        <div className="flex" style={{ gap: 4 }} data-suggestions>
          {suggestions.map((tag) => (
            <Chip
              key={tag.id}
              label={`#${tag.name}`}
              colour={tag.color}
              active={false}
              onClick={() => {
                setLine((l) => completeTag(l, tag.name));
                input.current?.focus();
              }}
            />
          ))}
        </div>
      )}
      <div className="flex items-center" style={{ gap: 6, borderTop: `1px solid ${ThemeColors.border}`, paddingTop: 6 }}>
        <Plus size={12} color={ThemeColors.t2} />
        <input
          ref={input}
          value={line}
          maxLength={260}
          placeholder="Add a task…  try #home tomorrow"
          onChange={(e) => setLine(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && addTask(line)) setLine('');
          }}
          className="min-w-0 flex-1 bg-transparent outline-none"
          style={{ fontSize: ThemeTextSizes.md, color: ThemeColors.t0 }}
        />
        {todos.some((t) => t.done) && (
          <button type="button" onClick={clearDone} style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 }}>
            Clear done
          </button>
        )}
      </div>
    </Card>
  );
}

function TaskRow({ task, tags, now, onEdit }: { task: TodoItem; tags: TaskTag[]; now: Date; onEdit(): void }) {
  const { toggleTodo, deleteTodo } = useTodoStore();
  const own = tags.filter((t) => task.tags.includes(t.id));
  const due = task.due ? dueLabel(task.due, now) : null;
  return (
    <div className="group flex items-center" style={{ height: 24, gap: 7 }} data-task={task.text}>
      <button
        type="button"
        aria-label={task.done ? 'Mark as not done' : 'Mark as done'}
        onClick={() => toggleTodo(task.id)}
        className="flex shrink-0 items-center justify-center rounded-full"
        style={{ width: 14, height: 14, border: task.done ? 'none' : `1.5px solid ${ThemeColors.t2}`, background: task.done ? ACCENT : 'transparent' }}
      >
        {task.done && (
          <m.span initial={{ scale: 0 }} animate={{ scale: 1 }} transition={{ duration: 0.18 }} className="flex">
            <Check size={9} color="#000" strokeWidth={3.5} />
          </m.span>
        )}
      </button>
      <span
        className="min-w-0 flex-1 overflow-hidden text-ellipsis whitespace-nowrap"
        style={{ fontSize: ThemeTextSizes.md, color: task.done ? ThemeColors.t2 : ThemeColors.t0, textDecoration: task.done ? 'line-through' : undefined }}
      >
        {task.text}
      </span>
      <button
        type="button"
        title="Edit tags and due day"
        onClick={onEdit}
        className="flex shrink-0 items-center"
        style={{ gap: 3, opacity: task.done ? 0.45 : 1, fontSize: ThemeTextSizes.xs }}
      >
        {own.map((t) => (
          <span key={t.id} title={`#${t.name}`} className="rounded-full" style={{ width: 6, height: 6, background: t.color }} />
        ))}
        {due && (
          <span data-due={due.tone} style={{ color: TONE[due.tone] }}>
            {due.text}
          </span>
        )}
        {!due && own.length === 0 && (
          <span className="opacity-0 group-hover:opacity-100" style={{ color: ThemeColors.t2 }}>
            + tag
          </span>
        )}
      </button>
      <button type="button" aria-label="Delete task" onClick={() => deleteTodo(task.id)} className="shrink-0 opacity-0 group-hover:opacity-100">
        <X size={10} color={ThemeColors.t2} />
      </button>
    </div>
  );
}

function RowEditor({ task, tags, now }: { task: TodoItem; tags: TaskTag[]; now: Date }) {
  const { toggleTag, setDue } = useTodoStore();
  const days = [
    { label: 'Today', key: addDays(now, 0), colour: AMBER },
    { label: 'Tomorrow', key: addDays(now, 1), colour: ThemeColors.t0 },
    { label: 'Next week', key: addDays(now, 7), colour: ThemeColors.t0 },
  ];
  return (
    <div data-editor className="flex flex-col" style={{ gap: 4, padding: '2px 0 6px 21px' }}>
      <div className="flex flex-wrap" style={{ gap: 4 }}>
        {tags.length === 0 ? (
          <span style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 }}>Type #tag when adding a task to create tags</span>
        ) : (
          tags.map((t) => <Chip key={t.id} label={`#${t.name}`} colour={t.color} active={task.tags.includes(t.id)} onClick={() => toggleTag(task.id, t.id)} />)
        )}
      </div>
      <div className="flex flex-wrap" style={{ gap: 4 }}>
        {days.map((d) => (
          <Chip key={d.label} label={d.label} colour={d.colour} active={task.due === d.key} onClick={() => setDue(task.id, d.key)} />
        ))}
        {task.due && task.due < addDays(now, 0) && (
          <span data-overdue style={{ fontSize: ThemeTextSizes.xs, fontWeight: 600, color: RED, padding: '1px 2px' }}>
            Overdue
          </span>
        )}
        {task.due && <Chip label="No date" colour={ThemeColors.t1} active={false} onClick={() => setDue(task.id, undefined)} />}
      </div>
    </div>
  );
}
