# shellcheck shell=bash
# The real program: its window, a second launch, its log, a clean end.
port_7422_free=yes
(exec 3<>/dev/tcp/127.0.0.1/7422) 2>/dev/null && port_7422_free=no
"$tirvane" >"$out/tirvane.out" 2>"$out/tirvane.err" &
app=$!
wid=$(find_lintel || true)
if [[ -n $wid ]]; then
  pass "lintel window mapped"
  # Set-up sets the window's states just after it is mapped; a cold start on a busy machine can
  # take seconds to get there.
  for _ in $(seq 150); do
    state=$(xprop -id "$wid" _NET_WM_STATE)
    grep -q _NET_WM_STATE_ABOVE <<<"$state" && grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && break
    sleep 0.1
  done
  check "lintel kept above" grep -q _NET_WM_STATE_ABOVE <<<"$state"
  check "lintel left out of the taskbar" grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state"
  check "lintel has an alpha visual" bash -c "xwininfo -id $wid | grep -q 'Depth: 32'"
  sleep 1
  import -window root "$out/lintel.png" && pass "screenshot in $out/lintel.png"
  # No window composites, so no OpenGL is set up (software rendering's would start a thread a core).
  check "the program starts no OpenGL renderer" \
    bash -c "! cat /proc/$app/task/*/comm | grep -q llvmpipe"
else
  failed "lintel window mapped"
fi
# The program itself serves on 7422, or retries while something else holds it.
if [[ $port_7422_free == yes ]]; then
  for _ in $(seq 50); do grep -q 'Claude activity server listening' "$log_file" 2>/dev/null && break; sleep 0.1; done
  check "the activity endpoint listens on 7422" \
    grep -q 'Claude activity server listening on 127.0.0.1:7422 (attempt 1)' "$log_file"
else
  for _ in $(seq 50); do grep -q 'could not bind port 7422' "$log_file" 2>/dev/null && break; sleep 0.1; done
  check "7422 is taken on this machine: the activity endpoint retries its bind" \
    grep -q 'Claude activity server could not bind port 7422 (attempt 1), retrying' "$log_file"
fi
check "a second launch exits 0" timeout 20 "$tirvane"
for _ in $(seq 50); do grep -q 'second launch detected' "$log_file" 2>/dev/null && break; sleep 0.1; done
check "the first instance logs the second launch" \
  grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[tirvane_lib\]\[INFO\] second launch detected; focusing the running instance$' "$log_file"
kill -TERM "$app"
check "SIGTERM ends the program with 0" wait "$app"

# The endpoint's requests on a port free on this machine, through the port setting, whatever
# holds 7422.
activity_port=$(free_port)
activity_in=$work/endpoint.in activity_out=$out/endpoint.out
mkfifo "$activity_in"
env E2E_LINTEL=1 E2E_ACTIVITY_PORT="$activity_port" "$host" <"$activity_in" >"$activity_out" 2>&1 &
activity_host=$!
exec 4>"$activity_in"
for _ in $(seq 100); do grep -q 'Claude activity server listening' "$activity_out" && break; sleep 0.1; done
check "the activity endpoint listens on the port set" \
  grep -q "Claude activity server listening on 127.0.0.1:$activity_port (attempt 1)" "$activity_out"
post() { curl -s -m 5 --retry 5 --retry-connrefused --retry-delay 1 -o /dev/null -w '%{http_code}' \
  -H 'Content-Type: application/json' "$@" "http://127.0.0.1:$activity_port/claude-activity"; }
check "the activity endpoint takes a hook post" test "$(post -d '{"hook_event_name":"Stop"}')" = 200
check "the activity endpoint refuses a web page" test "$(post -H 'Origin: http://example.com' -d '{}')" = 403
exec 4>&-
kill "$activity_host" 2>/dev/null || true
wait "$activity_host" 2>/dev/null || true
