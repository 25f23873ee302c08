# shellcheck shell=bash
# The media session with a real player: mpv with its MPRIS script plays a tone made here, on a
# session bus of its own. Collapsed, the lintel widens for it; hovered, the home module shows the
# track, and its play button pauses the player.
media_checks() {
  if ! command -v mpv >/dev/null || [[ ! -e /usr/lib/mpv-mpris/mpris.so ]]; then
    failed "mpv with mpv-mpris is installed (scripts/setup installs them)"
    return
  fi
  local bus bus_pid player media_in media_host tone=$work/tone.wav
  { read -r bus && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  python3 - "$tone" <<'PY'
import math, struct, sys
rate = 8000
samples = b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * i / rate))) for i in range(rate * 30))
def chunk(name, body):
    return name + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")
info = b"INFO" + chunk(b"INAM", b"Test Tone\0") + chunk(b"IART", b"Tirvane Band\0") + chunk(b"IPRD", b"Sine Album\0")
body = b"WAVE" + chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)) + chunk(b"LIST", info) + chunk(b"data", samples)
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
  DBUS_SESSION_BUS_ADDRESS=$bus mpv --no-config --script=/usr/lib/mpv-mpris/mpris.so --no-video \
    --ao=null --loop-file=inf --really-quiet "$tone" >"$out/mpv.log" 2>&1 &
  player=$!
  status() {
    DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --reply-timeout=2000 \
      --dest=org.mpris.MediaPlayer2.mpv /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
      string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null | grep -o '"[A-Za-z]*"' | tr -d '"'
  }
  status_is() { for _ in $(seq 50); do [[ $(status) == "$1" ]] && return 0; sleep 0.1; done; return 1; }
  check "media: mpv plays on its bus" status_is Playing

  media_in=$work/media.in lintel_out=$out/media.out
  mkfifo "$media_in"
  env E2E_LINTEL=1 DBUS_SESSION_BUS_ADDRESS="$bus" "$host" <"$media_in" >"$lintel_out" 2>"$out/media.err" &
  media_host=$!
  exec 3>"$media_in"
  if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
    local cx=$(($(lintel_x) + 410))
    xdotool mousemove 1100 700
    check "media: the collapsed lintel widens while the tone plays" settled "collapsed 320x36"
    import -window root "$out/media-collapsed.png" && pass "screenshot in $out/media-collapsed.png"
    xdotool mousemove_relative -- $((cx - 1100)) -680  # (cx, 20)
    check "media: hovered, the home module opens" settled "expanded 560x148"
    page "for (let i = 0; i < 100; i++) { const t = document.querySelector('[data-title]')?.textContent;"\
" if (t === 'Test Tone') break; await new Promise(r => setTimeout(r, 50)); }"\
" const b = document.querySelector('[data-play-pause]').getBoundingClientRect();"\
" return 'title ' + document.querySelector('[data-title]')?.textContent + ' at '"\
" + Math.round(b.x + b.width / 2) + ',' + Math.round(b.y + b.height / 2);"
    check "media: the home module shows the track" wait_for_prefix 'E2E-REPLY "title Test Tone at '
    sleep 1
    import -window root "$out/media-expanded.png" && pass "screenshot in $out/media-expanded.png"
    local at bx by
    at=$(grep -o 'title Test Tone at [0-9]*,[0-9]*' "$lintel_out" | tail -n 1 | awk '{print $NF}')
    bx=${at%,*} by=${at#*,}
    if [[ -n $at ]]; then
      xdotool mousemove_relative -- $((bx - 410)) $((by - 20)) click 1
      check "media: pausing from the page pauses the player" status_is Paused
      page "for (let i = 0; i < 100; i++) { if (document.querySelector('[data-play-pause]')"\
"?.getAttribute('aria-label') === 'Play') return 'shown paused'; await new Promise(r => setTimeout(r, 50)); }"\
" return 'still playing';"
      check "media: the page shows it paused" wait_for 'E2E-REPLY "shown paused"'
    fi
  else
    failed "media: the lintel host is ready (see $out/media.err)"
  fi
  exec 3>&-
  kill "$media_host" "$player" 2>/dev/null || true
  wait "$media_host" "$player" 2>/dev/null || true
  kill "$bus_pid" 2>/dev/null || true
}
media_checks
