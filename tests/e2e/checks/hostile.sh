# shellcheck shell=bash
# The activity endpoint of the real program under a burst of hostile requests: deeply nested
# and out-of-range bodies, smuggling attempts and broken chunks. Afterwards the program is
# alive, holds as many descriptors as before, no smuggled request got through, and a good hook
# post still reaches the page as its event.
hostile_checks() {
  # On a free port, through the port setting.
  local hostile_in=$work/hostile.in hostile_host listening port
  port=$(free_port)
  lintel_out=$out/hostile.out
  lines() { grep -c "$1" "$log_file" 2>/dev/null || true; }
  listening=$(lines "Claude activity server listening on 127.0.0.1:$port")
  mkfifo "$hostile_in"
  env E2E_LINTEL=1 E2E_ACTIVITY_PORT="$port" "$host" <"$hostile_in" >"$lintel_out" 2>"$out/hostile.err" &
  hostile_host=$!
  exec 3>"$hostile_in"
  # The program's connections on the endpoint's port: its other sockets (X, D-Bus, the web view's)
  # come and go with its start-up, later under load. A descriptor closed while find lists them
  # makes find fail, which must not end the session.
  descriptors() {
    local inodes
    inodes=$({ find "/proc/$hostile_host/fd" -mindepth 1 -maxdepth 1 -lname 'socket:*' -printf '%l\n' 2>/dev/null || true; } |
      tr -dc '0-9\n')
    awk -v port="$(printf '%04X' "$port")" -v inodes="$inodes" '
      BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
      FNR > 1 { split($2, local, ":"); if (local[2] == port && $4 != "0A" && ($10 in mine)) count++ }
      END { print count + 0 }' /proc/net/tcp /proc/net/tcp6
  }
  serving() {
    for _ in $(seq 100); do
      (($(lines "Claude activity server listening on 127.0.0.1:$port") > listening)) && return 0
      sleep 0.1
    done
    return 1
  }
  post() {
    curl -s -m 5 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
      --data-binary "$1" "http://127.0.0.1:$port/claude-activity"
  }
  if wait_for 'E2E-READY true' && serving; then
    page "window.__claude = []; await window.__TIRVANE__.listen('claude-activity',"\
" e => window.__claude.push(e.payload.session_id)); return 'listening';"
    wait_for 'E2E-REPLY "listening"'
    check "hostile requests: a first hook post is answered" test "$(post '{"session_id":"first"}')" = 200
    local before after
    before=$(descriptors)
    HOSTILE_PORT=$port python3 - <<'PY' >"$out/hostile-burst.out" 2>&1
import os
import socket
from concurrent.futures import ThreadPoolExecutor

port = int(os.environ["HOSTILE_PORT"])
authority = b"127.0.0.1:%d" % port

def exchange(raw, end_writing=True):
    s = socket.create_connection(("127.0.0.1", port), timeout=15)
    s.sendall(raw)
    if end_writing:
        s.shutdown(socket.SHUT_WR)
    answer = b""
    try:
        while chunk := s.recv(65536):
            answer += chunk
    except OSError:
        pass
    s.close()
    return answer.split(b"\r\n", 1)[0].decode(errors="replace")

head = b"POST /claude-activity HTTP/1.1\r\nHost: " + authority + b"\r\nContent-Type: application/json\r\n"
def post(body, extra=b""):
    return head + extra + b"Content-Length: %d\r\n\r\n" % len(body) + body
smuggled = post(b'{"session_id":"smuggled","hook_event_name":"Stop"}')
burst = {
    "deep nesting": post(b'{"tool_input":' + b"[" * 300000 + b"]" * 300000 + b"}"),
    "out of range": post(b'{"session_id":"x","tool_input":1e400}'),
    "chunked then gzip": head + b"Transfer-Encoding: chunked, gzip\r\n\r\n" + smuggled,
    "length and coding": head + b"Content-Length: %d\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" % (len(smuggled) + 5) + smuggled,
    "two lengths": head + b"Content-Length: 2\r\nContent-Length: %d\r\n\r\n{}" % (len(smuggled) + 2) + smuggled,
    "bare line feeds": head + b"Transfer-Encoding: chunked\r\n\r\n2\n{}\n0\n\n" + smuggled,
    "host with more after the port": post(b"{}").replace(authority, authority + b"@evil.example"),
}
# Each kind twenty times, half of them from clients that keep their side open, all at once.
jobs = [(name, raw, n % 2 == 0) for n in range(20) for name, raw in burst.items()]
with ThreadPoolExecutor(max_workers=32) as pool:
    statuses = list(pool.map(lambda job: (job[0], exchange(job[1], job[2])), jobs))
for name in burst:
    print(f"{name}: {' / '.join(sorted({s for n, s in statuses if n == name}))}")
PY
    for _ in $(seq 100); do after=$(descriptors); ((after <= before)) && break; sleep 0.1; done
    check "hostile requests: each is answered as it should be (see $out/hostile-burst.out)" \
      diff - "$out/hostile-burst.out" <<'EOF'
deep nesting: HTTP/1.1 200 OK
out of range: HTTP/1.1 200 OK
chunked then gzip: HTTP/1.1 400 Bad Request
length and coding: HTTP/1.1 400 Bad Request
two lengths: HTTP/1.1 400 Bad Request
bare line feeds: HTTP/1.1 400 Bad Request
host with more after the port: HTTP/1.1 403 Forbidden
EOF
    check "hostile requests: the program is alive" kill -0 "$hostile_host"
    check "hostile requests: its sockets are back ($before before, $after after)" test "$after" -le "$before"
    check "hostile requests: a good hook post is answered" \
      test "$(post '{"session_id":"after","hook_event_name":"Stop"}')" = 200
    page "for (let i = 0; i < 100 && !window.__claude.includes('after'); i++)"\
" await new Promise(r => setTimeout(r, 50)); return window.__claude.join(' ');"
    check "hostile requests: the good post gives its event" wait_for_prefix ' after"'
    check "hostile requests: no smuggled request got through" \
      bash -c "! grep -q smuggled '$lintel_out'"
    # The first session ends too, so that its pill does not greet the scenarios after this one.
    post '{"session_id":"first","hook_event_name":"Stop"}' >/dev/null
  else
    failed "hostile requests: the lintel host serves the activity endpoint (see $out/hostile.err)"
  fi
  exec 3>&-
  kill "$hostile_host" 2>/dev/null || true
  wait "$hostile_host" 2>/dev/null || true
}
hostile_checks
