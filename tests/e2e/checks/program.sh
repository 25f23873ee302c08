# shellcheck shell=bash
# The real program: its window, a second launch, its log, a clean end.
port_7422_free=yes
(exec 3<>/dev/tcp/127.0.0.1/7422) 2>/dev/null && port_7422_free=no
"$tirvane" >"$out/tirvane.out" 2>"$out/tirvane.err" &
app=$!
wid=$(find_lintel || true)
if [[ -n $wid ]]; then
  pass "lintel window mapped"
  # Set-up sets the window's states just after it is mapped.
  for _ in $(seq 50); do
    state=$(xprop -id "$wid" _NET_WM_STATE)
    grep -q _NET_WM_STATE_ABOVE <<<"$state" && grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && break
    sleep 0.1
  done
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
  post() { curl -s -m 5 --retry 5 --retry-connrefused --retry-delay 1 -o /dev/null -w '%{http_code}' \
    -H 'Content-Type: application/json' "$@" http://127.0.0.1:7422/claude-activity; }
  check "the activity endpoint takes a hook post" test "$(post -d '{"hook_event_name":"Stop"}')" = 200
  check "the activity endpoint refuses a web page" test "$(post -H 'Origin: http://example.com' -d '{}')" = 403
fi
check "a second launch exits 0" timeout 20 "$tirvane"
for _ in $(seq 50); do grep -q 'second launch detected' "$log_file" 2>/dev/null && break; sleep 0.1; done
check "the first instance logs the second launch" \
  grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[tirvane_lib\]\[INFO\] second launch detected; focusing the running instance$' "$log_file"
kill -TERM "$app"
check "SIGTERM ends the program with 0" wait "$app"
