// The pulsing strip at the top of the shell while an alarm rings.

export interface RingingAlarm {
  label: string;
}

interface Props {
  alarm: RingingAlarm;
  queued: number;
  onSnooze: () => void;
  onDismiss: () => void;
}

export function AlarmRinger({ alarm, queued, onSnooze, onDismiss }: Props) {
  return (
    <div className="alarm-ringer" role="alertdialog" aria-live="assertive" aria-label={`Alarm: ${alarm.label}`}>
      <div className="alarm-ring-info">
        <span className="alarm-ring-icon" aria-hidden="true">
          ⏰
        </span>
        <span className="alarm-ring-label">{alarm.label}</span>
        {queued > 0 && (
          <span className="alarm-ring-more" title={`${queued} more waiting`}>
            +{queued}
          </span>
        )}
      </div>
      <div className="alarm-ring-actions">
        <button type="button" className="alarm-snooze" onClick={onSnooze}>
          Snooze 5m
        </button>
        <button type="button" className="alarm-dismiss" onClick={onDismiss}>
          Dismiss
        </button>
      </div>
    </div>
  );
}
