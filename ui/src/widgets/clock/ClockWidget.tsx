// The clock: hours and minutes in dot-matrix digits that roll, the date, a bar of the seconds.
import { useSecond } from '../../shared/seconds';
import { DotMatrixFont, ThemeColors, ThemeTextSizes } from '../../shared/theme';
import { Card } from '../Card';
import { RollingDigits } from '../RollingDigits';
import { clockFace } from './clock';

export default function ClockWidget() {
  // The colon and the seconds bar step with the second, in the frame the clock renders: one
  // paint a second (each frame of a fade or a growing bar would be a paint of its own).
  const face = clockFace(useSecond());

  return (
    <Card widget="clock" style={{ alignItems: 'center', justifyContent: 'center', gap: 8 }}>
      <div className="flex items-center" style={{ fontFamily: DotMatrixFont, fontSize: 40, lineHeight: 1 }}>
        <RollingDigits text={face.hours} />
        <span data-colon style={{ margin: '0 2px', opacity: face.colon }}>
          :
        </span>
        <RollingDigits text={face.minutes} />
      </div>
      <span style={{ fontSize: ThemeTextSizes.sm, letterSpacing: '0.1em', color: ThemeColors.t1 }}>{face.date}</span>
      <div style={{ width: 120, height: 3, borderRadius: 2, background: 'rgba(255,255,255,0.08)', overflow: 'hidden' }}>
        {/* A second adds 2 px. */}
        <div
          data-seconds
          style={{
            width: `${face.secondsShare * 100}%`,
            height: '100%',
            borderRadius: 2,
            background: 'linear-gradient(90deg, #F5A623, #FFD60A)',
          }}
        />
      </div>
    </Card>
  );
}
