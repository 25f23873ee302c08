#!/usr/bin/env bash
# Runs inside the virtual display; see run.sh.
set -euo pipefail
build=$1 out=$2
tirvane=$build/src/tirvane
host=$build/tests/tirvane_e2e_host

work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
log_file=$XDG_DATA_HOME/com.tirvane.app/logs/tirvane.log

failures=0
pass() { echo "ok   - $*"; }
failed() { echo "FAIL - $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else failed "$what"; fi; }

openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
cleanup() { kill "$wm" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# 1. Round trips through the real bridge, twice, so the second run sees the first run's storage.
for run in 1 2; do
  timeout 60 env E2E_STAMP="stamp-$run" "$host" >"$out/host-$run.out" 2>"$out/host-$run.err" || true
  grep '^E2E-RESULT ' "$out/host-$run.out" | sed 's/^E2E-RESULT //' >"$out/host-$run.json" || true
done
python3 - "$out/host-1.json" "$out/host-2.json" <<'PY' && pass "page round trips" || failed "page round trips (see $out/host-*.err)"
import json, sys
first, second = (json.load(open(p)) for p in sys.argv[1:3])
expect = {
    "page loaded from the embedded table": first["probe"]["href"] == "tirvane://localhost/index.html",
    "secure context": first["probe"]["secure"] is True,
    "root element": first["probe"]["root"] is True,
    "a command resolves": first["probe"]["version"] == "1.1.1",
    "an unknown command rejects": first["probe"]["notFound"] == "Command no_such_command not found",
    "an ungranted plugin command rejects": first["probe"]["acl"]
        == "Command plugin:clipboard-manager|read_text not allowed by ACL",
    "a core event reaches the page": first["events"]["event"] == {"n": 7},
    "log records reach the page": first["events"]["log"]["level"] == 3
        and first["events"]["log"]["message"].endswith("[tirvane_lib][INFO] e2e-marker"),
    "web storage starts empty": first["probe"]["storedBefore"] is None,
    "web storage survives a restart": second["probe"]["storedBefore"] == "stamp-1",
}
for what, ok in expect.items():
    print(("ok   - " if ok else "FAIL - ") + what)
sys.exit(0 if all(expect.values()) else 1)
PY

# 2. The real program: its window, a second launch, its log, a clean end.
port_7422_free=yes
(exec 3<>/dev/tcp/127.0.0.1/7422) 2>/dev/null && port_7422_free=no
"$tirvane" >"$out/tirvane.out" 2>"$out/tirvane.err" &
app=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tirvane$' | head -n 1 || true)
if [[ -n $wid ]]; then
  pass "lintel window mapped"
  state=$(xprop -id "$wid" _NET_WM_STATE)
  check "lintel kept above" grep -q _NET_WM_STATE_ABOVE <<<"$state"
  check "lintel left out of the taskbar" grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state"
  check "lintel has an alpha visual" bash -c "xwininfo -id $wid | grep -q 'Depth: 32'"
  sleep 1
  import -window root "$out/lintel.png" && pass "screenshot in $out/lintel.png"
else
  failed "lintel window mapped"
fi
if [[ $port_7422_free == yes ]]; then
  for _ in $(seq 50); do grep -q 'Claude activity server listening' "$log_file" 2>/dev/null && break; sleep 0.1; done
  check "the activity endpoint listens on 7422" \
    grep -q 'Claude activity server listening on 127.0.0.1:7422 (attempt 1)' "$log_file"
  check "the activity endpoint takes a hook post" test "$(curl -s -m 5 -o /dev/null -w '%{http_code}' \
    -H 'Content-Type: application/json' -d '{"hook_event_name":"Stop"}' http://127.0.0.1:7422/claude-activity)" = 200
  check "the activity endpoint refuses a web page" test "$(curl -s -m 5 -o /dev/null -w '%{http_code}' \
    -H 'Origin: http://example.com' -H 'Content-Type: application/json' -d '{}' http://127.0.0.1:7422/claude-activity)" = 403
fi
check "a second launch exits 0" timeout 20 "$tirvane"
for _ in $(seq 50); do grep -q 'second launch detected' "$log_file" 2>/dev/null && break; sleep 0.1; done
check "the first instance logs the second launch" \
  grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[tirvane_lib\]\[INFO\] second launch detected; focusing the running instance$' "$log_file"
kill -TERM "$app"
check "SIGTERM ends the program with 0" wait "$app"

# 3. Without a display.
nodisplay=$work/nodisplay
set +e
env -u DISPLAY XDG_DATA_HOME="$nodisplay" "$tirvane" >/dev/null 2>"$out/nodisplay.err"
rc=$?
set -e
check "without a display: non-zero exit" test "$rc" -ne 0
check "without a display: says so" grep -q 'cannot open the display' "$out/nodisplay.err"
check "without a display: no log folder" test ! -e "$nodisplay/com.tirvane.app"

# 4. The uninstall mode, anywhere on the command line, without a display.
claude=$work/claude
mkdir -p "$claude"
cmd='curl -s -X POST http://127.0.0.1:7422/claude-activity -H \"Content-Type: application/json\" -d @- || true'
printf '{"hooks":{"Stop":[{"hooks":[{"command":"%s","type":"command"}]}]},"model":"m"}' "$cmd" >"$claude/settings.json"
set +e
env -u DISPLAY CLAUDE_CONFIG_DIR="$claude" "$tirvane" --autostart --uninstall-cleanup >/dev/null 2>&1
rc=$?
set -e
check "uninstall mode: exit 0" test "$rc" -eq 0
check "uninstall mode: our hook removed, the rest kept" \
  test "$(cat "$claude/settings.json")" = $'{\n  "model": "m"\n}'
check "uninstall mode: its log" test "$(grep -c 'uninstall-cleanup: ' \
  "$XDG_DATA_HOME/com.tirvane.app/logs/uninstall-cleanup.log")" -eq 4

echo "whole-program test: $failures failure(s); output in $out"
exit $((failures > 0))
