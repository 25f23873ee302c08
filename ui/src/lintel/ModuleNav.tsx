// The expanded lintel's navigation: a button per module of the list, one per widget page.
import { Plus, Settings } from 'lucide-react';
import { m } from 'motion/react';
import { useEffect, useState, type ReactNode } from 'react';

import { FIXED_PAGES, MAX_PAGES, useWidgetPageStore } from '../stores/widgetPages';
import { MODULES, type LintelModule, type ModuleId } from './modules';

interface NavButtonProps {
  label: string;
  active: boolean;
  onClick(): void;
  onContextMenu?(e: React.MouseEvent): void;
  dot?: string | null;
  children: ReactNode;
}

function NavButton({ label, active, onClick, onContextMenu, dot, children }: NavButtonProps) {
  return (
    <m.button
      type="button"
      aria-label={label}
      aria-pressed={active}
      className="relative flex items-center justify-center border-0 bg-transparent p-0"
      style={{ width: 24, height: 20, borderRadius: 5 }}
      animate={{ color: active ? 'rgba(255,255,255,0.88)' : 'rgba(255,255,255,0.25)' }}
      transition={{ duration: 0.12 }}
      whileTap={{ scale: 0.84 }}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      {active && (
        <m.span
          layoutId="module-nav-highlight"
          className="absolute inset-0"
          style={{ borderRadius: 5, background: 'rgba(255,255,255,0.09)' }}
          transition={{ type: 'spring', stiffness: 700, damping: 30, mass: 0.5 }}
        />
      )}
      <span className="relative flex items-center text-[11px] font-medium">{children}</span>
      {dot && (
        <span
          className="absolute rounded-full"
          style={{ top: 1, right: 2, width: 5, height: 5, background: dot }}
        />
      )}
    </m.button>
  );
}

const always = () => true;
const noDot = () => null;

interface ModuleButtonProps {
  def: LintelModule;
  active: boolean;
  onModule(module: ModuleId): void;
}

// Keyed by the module's id, so the hooks it brings are called the same way on every render.
function ModuleButton({ def, active, onModule }: ModuleButtonProps) {
  const useVisible = def.useVisible ?? always;
  const useDot = def.useDot ?? noDot;
  const visible = useVisible();
  const dot = useDot();
  if (!visible || !def.icon) return null;
  const Icon = def.icon;
  return (
    <NavButton label={def.label} active={active} onClick={() => onModule(def.id)} dot={dot}>
      <Icon size={13} />
    </NavButton>
  );
}

const placed = (nav: LintelModule['nav']) => MODULES.filter((def) => def.nav === nav);
const START = placed('start');
const END = placed('end');
const PAGES = placed('pages')[0]!;

interface Props {
  module: ModuleId | null;
  onModule(module: ModuleId): void;
  onSettings(): void;
}

export function ModuleNav({ module, onModule, onSettings }: Props) {
  const pages = useWidgetPageStore((s) => s.pages);
  const currentPage = useWidgetPageStore((s) => s.currentPage);
  const { setCurrentPage, addPage, removePage } = useWidgetPageStore.getState();
  // With none chosen, the first module's button is the lit one.
  const lit = module ?? MODULES[0]!.id;
  const [menu, setMenu] = useState<{ index: number; x: number; y: number } | null>(null);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener('pointerdown', close);
    return () => window.removeEventListener('pointerdown', close);
  }, [menu]);

  return (
    <nav
      className="flex items-center"
      style={{ height: 28, padding: '0 8px', gap: 2, borderBottom: '0.5px solid rgba(255,255,255,0.05)' }}
    >
      {START.map((def) => (
        <ModuleButton key={def.id} def={def} active={lit === def.id} onModule={onModule} />
      ))}
      <span style={{ width: 0.5, height: 10, background: 'rgba(255,255,255,0.12)' }} />
      {pages.map((page, index) => (
        <NavButton
          key={page.id}
          label={`${PAGES.label} ${index + 1}`}
          active={lit === PAGES.id && currentPage === index}
          onClick={() => {
            setCurrentPage(index);
            onModule(PAGES.id);
          }}
          onContextMenu={(e) => {
            if (index >= FIXED_PAGES) setMenu({ index, x: e.clientX, y: e.clientY });
          }}
        >
          {index + 1}
        </NavButton>
      ))}
      {pages.length < MAX_PAGES && (
        <button
          type="button"
          aria-label="Add page"
          className="flex items-center justify-center border-0 bg-transparent p-0"
          style={{ width: 20, height: 20, color: 'rgba(255,255,255,0.18)' }}
          onClick={addPage}
        >
          <Plus size={11} />
        </button>
      )}
      <span className="flex-1" />
      {END.map((def) => (
        <ModuleButton key={def.id} def={def} active={lit === def.id} onModule={onModule} />
      ))}
      <NavButton label="Settings" active={false} onClick={onSettings}>
        <Settings size={13} />
      </NavButton>
      {menu && (
        <div
          className="fixed z-50 rounded-md bg-neutral-900 px-2 py-1 shadow-lg"
          style={{ left: menu.x, top: menu.y }}
          onPointerDown={(e) => e.stopPropagation()}
        >
          <button
            type="button"
            className="border-0 bg-transparent p-0"
            style={{ color: 'rgba(255,80,80,0.9)', fontSize: 11 }}
            onClick={() => {
              removePage(menu.index);
              setMenu(null);
            }}
          >
            {`Remove page ${menu.index + 1}`}
          </button>
        </div>
      )}
    </nav>
  );
}
