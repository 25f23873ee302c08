#!/usr/bin/env bash
# Download throughput of the file share next to nginx serving the same file on loopback in the
# same run: the best of a few curl downloads each, and the share's share of nginx's rate.
# Needs nginx (Debian: nginx-light); installs it when it may.
# Usage: bench/file_share.sh <build dir> [MiB] [runs]   (a bench or release build)
set -euo pipefail
build=$(realpath "${1:?build dir}")
mib=${2:-1024}
runs=${3:-3}
host=$build/bench/file_share_host
[[ -x $host ]] || { echo "no $host: build the bench preset first" >&2; exit 1; }

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
if [[ ! -x $nginx_bin ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "installing nginx-light" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nginx-light
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$work/files"
file=$work/files/video.mp4
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$file"
cat "$file" >/dev/null  # both read it from the page cache
# nginx's workers run as another user when started by root.
chmod 755 "$work" "$work/files" && chmod 644 "$file"

mkfifo "$work/hold"
"$host" "$file" <"$work/hold" >"$work/host.out" 2>"$work/host.err" &
pids+=($!)
exec 3>"$work/hold"
for _ in $(seq 100); do grep -q '^URL ' "$work/host.out" && break; sleep 0.05; done
share_url=$(awk '/^URL / { print $2 }' "$work/host.out")
[[ -n $share_url ]] || { cat "$work/host.err" >&2; exit 1; }
token=${share_url##*\?t=}
share_file="${share_url%%/\?t=*}/file/video.mp4?t=$token"

port=$(free_port)
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/files;
  }
}
CONF
"$nginx_bin" -c "$work/nginx.conf" -p "$work" &
pids+=($!)
for _ in $(seq 100); do python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && break; sleep 0.05; done

# The best bytes per second of `runs` downloads of one URL.
best() {
  local top=0 speed
  for _ in $(seq "$runs"); do
    speed=$(curl -sf -o /dev/null -w '%{speed_download}' "$1") || { echo "download of $1 failed" >&2; exit 1; }
    top=$(awk -v a="$top" -v b="$speed" 'BEGIN { print (b > a) ? b : a }')
  done
  echo "$top"
}

ours=$(best "$share_file")
ref=$(best "http://127.0.0.1:$port/video.mp4")
printf '%-8s %12s\n' server MiB_per_s
awk -v s="$ours" 'BEGIN { printf "%-8s %12.0f\n", "share", s / 1048576 }'
awk -v s="$ref" 'BEGIN { printf "%-8s %12.0f\n", "nginx", s / 1048576 }'
awk -v a="$ours" -v b="$ref" 'BEGIN { printf "share/nginx = %.2f\n", a / b }'
