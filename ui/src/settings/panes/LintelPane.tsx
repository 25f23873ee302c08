import { Minus } from 'lucide-react';

import { useSettingsStore } from '../../stores/settings';
import { Pane, Row, Section, SliderRow, Switch } from '../controls';

export function LintelPane() {
  const slim = useSettingsStore((s) => s.slimLintel);
  const width = useSettingsStore((s) => s.collapsedWidth);
  const height = useSettingsStore((s) => s.collapsedHeight);
  const settings = () => useSettingsStore.getState();
  return (
    <Pane title="Lintel">
      <Section>
        <Row icon={Minus} iconColor="#0A84FF" label="Slim lintel" detail="Shrinks the lintel to a thin line until you hover it, so it stays clear of tabs and buttons.">
          <Switch label="Slim lintel" checked={slim} onChange={(v) => settings().setSlimLintel(v)} />
        </Row>
      </Section>
      <Section header="Collapsed size" footer="The size of the lintel while it is collapsed. Drag the lintel itself to move it.">
        <SliderRow label="Width" min={200} max={500} step={4} unit=" px" value={width || 320} onCommit={(v) => settings().setCollapsedWidth(v)} />
        <SliderRow label="Height" min={28} max={48} step={2} unit=" px" value={height || 36} onCommit={(v) => settings().setCollapsedHeight(v)} />
      </Section>
    </Pane>
  );
}
