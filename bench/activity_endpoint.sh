#!/usr/bin/env bash
# Load on the loopback activity endpoint next to a minimal reference server (nginx answering a
# static 200) on the same machine in the same run: requests per second and latency, with and
# without keep-alive, and the endpoint's share of the reference's rate.
# Needs wrk and nginx (Debian: wrk, nginx-light); installs them when it may.
# Usage: bench/activity_endpoint.sh <build dir> [seconds]   (a bench or release build)
set -euo pipefail
build=$(realpath "${1:?build dir}")
seconds=${2:-10}
host=$build/bench/activity_endpoint_host
[[ -x $host ]] || { echo "no $host: build the bench preset first" >&2; exit 1; }

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
if ! command -v wrk >/dev/null || [[ ! -x $nginx_bin ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "installing wrk and nginx-light" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends wrk nginx-light
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The endpoint; it serves until its standard input closes.
mkfifo "$work/hold"
"$host" 0 <"$work/hold" >"$work/host.out" 2>/dev/null &
pids+=($!)
exec 3>"$work/hold"
for _ in $(seq 100); do grep -q '^PORT ' "$work/host.out" && break; sleep 0.05; done
endpoint_port=$(awk '/^PORT / { print $2 }' "$work/host.out")

reference_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/body;
  server {
    listen 127.0.0.1:$reference_port;
    location / { return 200; }
  }
}
CONF
"$nginx_bin" -c "$work/nginx.conf" -p "$work" &
pids+=($!)
for _ in $(seq 100); do python3 -c "import socket; socket.create_connection(('127.0.0.1',$reference_port),1)" 2>/dev/null && break; sleep 0.05; done

cat >"$work/post.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Host"] = "127.0.0.1"
wrk.body = '{"session_id":"b1","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"ls -la /tmp","description":"List"}}'
LUA

# "<requests/s> <avg latency> <p99 latency>" of one wrk run.
measure() {  # port, extra wrk arguments...
  local port=$1
  shift
  wrk -t2 -c32 -d"${seconds}s" --latency -s "$work/post.lua" "$@" "http://127.0.0.1:$port/claude-activity" |
    awk '/Requests\/sec/ { rps = $2 } /^    Latency/ { avg = $2 } /^ +99%/ { p99 = $2 } END { print rps, avg, p99 }'
}

printf '%-12s %-10s %12s %10s %10s\n' mode server req_per_s avg p99
for mode in keep-alive close; do
  extra=()
  [[ $mode == close ]] && extra=(-H "Connection: close")
  read -r ours_rps ours_avg ours_p99 < <(measure "$endpoint_port" "${extra[@]}")
  read -r ref_rps ref_avg ref_p99 < <(measure "$reference_port" "${extra[@]}")
  printf '%-12s %-10s %12s %10s %10s\n' "$mode" endpoint "$ours_rps" "$ours_avg" "$ours_p99"
  printf '%-12s %-10s %12s %10s %10s\n' "$mode" nginx "$ref_rps" "$ref_avg" "$ref_p99"
  awk -v a="$ours_rps" -v b="$ref_rps" -v m="$mode" 'BEGIN { printf "%-12s endpoint/nginx = %.2f\n", m, a / b }'
done
