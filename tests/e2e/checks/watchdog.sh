# shellcheck shell=bash
# The lintel's web process killed: the program starts afresh in its place and records it, three
# times; the fourth time within ten minutes it keeps running and says why.
stamps=$XDG_CONFIG_HOME/com.tirvane.app/webview-restarts.txt
rm -f "$stamps"
"$tirvane" >"$out/watchdog.out" 2>"$out/watchdog.err" &
app=$!
starts() { grep -c 'Tirvane starting up' "$out/watchdog.out" || true; }
records() { grep -c . "$stamps" 2>/dev/null || echo 0; }
# The web process of the program's only page: its live child named so (cut to 15 bytes).
web_process() {
  for _ in $(seq 100); do
    for p in /proc/[0-9]*; do
      [[ $(cat "$p/comm" 2>/dev/null) == WebKitWebProces ]] || continue
      # State and parent, past the name in parentheses.
      [[ $(sed 's/.*) //' "$p/stat" 2>/dev/null | cut -d' ' -f1,2) == "S $app" ||
         $(sed 's/.*) //' "$p/stat" 2>/dev/null | cut -d' ' -f1,2) == "R $app" ]] &&
        { basename "$p"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
starts_reach() { for _ in $(seq 150); do (($(starts) >= $1)) && return 0; sleep 0.1; done; return 1; }
if find_lintel >/dev/null && old=$(web_process); then
  for restart in 1 2 3; do
    kill -9 "$old"
    starts_reach $((restart + 1)) || true
    check "killed web process $restart: the program starts afresh in its place" \
      test "$(starts)" = $((restart + 1)) -a -d "/proc/$app"
    new=$(find_lintel >/dev/null && web_process || true)
    check "killed web process $restart: the lintel is back with a new web process" \
      test -n "$new" -a "$new" != "$old"
    check "killed web process $restart: $restart restart(s) recorded" test "$(records)" = "$restart"
    old=$new
  done
  check "each restart is logged once" test "$(grep -c 'webview_watchdog: the web view failed (kind 1); restarting Tirvane$' "$out/watchdog.out")" = 3
  before=$(cat "$stamps")
  kill -9 "$old"
  for _ in $(seq 50); do grep -q 'not restarting' "$out/watchdog.out" && break; sleep 0.1; done
  check "the fourth crash in ten minutes is logged and not restarted" grep -q \
    'webview_watchdog: the web view failed (kind 1) but 3 restarts already happened in the last 10 minutes; not restarting$' \
    "$out/watchdog.out"
  sleep 2.5
  check "the program runs on without a restart" test "$(starts)" = 4 -a -d "/proc/$app"
  check "and leaves the record as it was" test "$(cat "$stamps")" = "$before"
  # The restarted program holds the instance: a later launch hands over to it.
  check "a later launch still hands over" timeout 20 "$tirvane"
  for _ in $(seq 50); do grep -q 'second launch detected' "$out/watchdog.out" && break; sleep 0.1; done
  check "the restarted program hears it" grep -q 'second launch detected' "$out/watchdog.out"
else
  failed "the program's lintel and web process are up (see $out/watchdog.err)"
fi
kill -TERM "$app" 2>/dev/null || true
check "SIGTERM still ends the restarted program with 0" wait "$app"
