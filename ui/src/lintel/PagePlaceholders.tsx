// A widget page's slots until its widgets are placed: each an invitation to add one.
import { Plus } from 'lucide-react';

import { call } from '../bridge';
import { ThemeColors, ThemeTextSizes } from '../shared/theme';
import { useWidgetPageStore } from '../stores/widgetPages';

export function PagePlaceholders() {
  const slotCount = useWidgetPageStore((s) => s.activeSlotConfig.slotCount);
  return (
    <div className="flex h-full" style={{ gap: 7 }}>
      {Array.from({ length: Math.max(1, slotCount) }, (_, slot) => (
        <button
          key={slot}
          type="button"
          data-placeholder={slot}
          className="flex flex-1 flex-col items-center justify-center gap-2"
          onClick={() => void call('open_control_center').catch(() => {})}
        >
          <span
            className="flex items-center justify-center rounded-full"
            style={{ width: 28, height: 28, border: `1px dashed ${ThemeColors.t3}` }}
          >
            <Plus size={13} color={ThemeColors.t3} />
          </span>
          <span
            className="uppercase"
            style={{ fontSize: ThemeTextSizes.label, letterSpacing: '0.09em', color: ThemeColors.t3 }}
          >
            Add widget
          </span>
        </button>
      ))}
    </div>
  );
}
