# shellcheck shell=bash
# Other programs' notifications in the whole program: on a session bus of its own with
# python-dbusmock's notification server, a real notify-send from an app with a desktop entry
# gives a message card in the lintel with the app's own icon, and an app the user muted in the
# settings window gives none.
if /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
  { read -r nt_bus && read -r nt_bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  DBUS_SESSION_BUS_ADDRESS=$nt_bus /usr/bin/python3 -m dbusmock --template notification_daemon \
    >"$out/notifications-server.log" 2>&1 &
  nt_server=$!
  for _ in $(seq 100); do
    dbus-send --bus="$nt_bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
      grep -q 'boolean true' && break
    sleep 0.1
  done
  # The sending app: a desktop entry whose icon is in the hicolor theme of a data folder.
  nt_data=$work/notification-apps
  mkdir -p "$nt_data/applications" "$nt_data/icons/hicolor/64x64/apps"
  printf '[Desktop Entry]\nType=Application\nName=Example Chat\nExec=true\nIcon=org.example.Chat\n' \
    >"$nt_data/applications/org.example.Chat.desktop"
  /usr/bin/python3 - "$nt_data/icons/hicolor/64x64/apps/org.example.Chat.png" <<'PY'
import struct, sys, zlib
w = h = 64
rows = b''.join(b'\0' + bytes([255, 140, 0, 255]) * w for _ in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) \
    + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY
  start_lintel_host_env() {
    local input=$work/notifications.in
    lintel_out=$out/notifications.out
    mkfifo "$input"
    env E2E_LINTEL=1 TIRVANE_NOTIFICATIONS_BUS="$nt_bus" XDG_DATA_DIRS="$nt_data:/usr/share" \
      "$host" <"$input" >"$lintel_out" 2>"$out/notifications.err" &
    lintel_host=$!
    exec 3>"$input"
  }
  start_lintel_host_env
  nt_send() { DBUS_SESSION_BUS_ADDRESS=$nt_bus notify-send "$@"; }
  if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
    # The mirror starts with the page; it is on once the bus shows its monitor.
    for _ in $(seq 100); do grep -q 'event-driven mode active' "$log_file" 2>/dev/null && break; sleep 0.1; done
    page "@open control-center"
    check "the settings window's page loads" wait_for 'E2E-LOADED control-center'
    # As the settings window's switch leaves it: the record, which the lintel's store reloads.
    ask @control-center "const r = JSON.parse(localStorage.getItem('tirvane-settings')) ?? { state: {}, version: 1 };"\
" r.state.mutedApps = ['org.example.muted']; localStorage.setItem('tirvane-settings', JSON.stringify(r));"\
" return n + ' muted';"
    check "the settings window mutes an app" answered muted
    nt_send -a "Muted Notes" -h string:desktop-entry:org.example.Muted "Muted title" "never shown"
    ask '' "await new Promise(r => setTimeout(r, 2000));"\
" return n + ' ' + (document.body.textContent.includes('Muted title') ? 'shown' : 'quiet');"
    check "a muted app gives no card" answered quiet
    nt_send -a "Example Chat" -h string:desktop-entry:org.example.Chat "Ann Lee" "Lunch at noon?"
    ask '' "$until_shown const b = await until('[data-banner=\"message\"] [data-app-icon=\"image\"] img');"\
" const card = document.querySelector('[data-banner=\"message\"]');"\
" return n + ' ' + (card ? card.querySelector('[data-sender]').textContent + ' / '"\
" + card.querySelector('[data-body]').textContent + ' / ' + (b ? 'icon' : 'no icon') : 'none');"
    check "notify-send gives a message card with the app's icon" answered "Ann Lee / Lunch at noon? / icon"
    xcompmgr >"$out/notifications-xcompmgr.log" 2>&1 &
    nt_compositor=$!
    sleep 1
    import -window root "$out/notifications-card.png" && pass "screenshot in $out/notifications-card.png"
    kill "$nt_compositor"
    wait "$nt_compositor" 2>/dev/null || true
    check "the icon is kept in the icon cache" \
      bash -c "ls '$XDG_CONFIG_HOME/com.tirvane.app/icon-cache/' | grep -q '^org.example.Chat-'"
  else
    failed "the notifications host is ready (see $out/notifications.err)"
  fi
  stop_lintel_host
  kill "$nt_server" "$nt_bus_pid" 2>/dev/null || true
  wait "$nt_server" 2>/dev/null || true
else
  failed "python3-dbusmock is installed (scripts/setup)"
fi
