# Sourced by the whole-program measurements, on the display they run on: a private home (`$work`,
# removed at exit) and a window manager, ready when this returns. Every pid added to `pids` is
# ended at exit, the last added first; a function `at_exit`, when the script defines one, runs
# before that.
work=$(mktemp -d)
pids=()
cleanup() {
  if declare -F at_exit >/dev/null; then at_exit || true; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

# Starts one program (floor: the floor view of build dir $2; else build dir $1's test host on
# the lintel page) with its standard input on a fifo held open as fd 3 and its output in $out;
# sets `pid`. `stop_fed` ends it.
start_fed() {
  rm -f "$work/in" && mkfifo "$work/in"
  if [[ $1 == floor ]]; then
    "$2/bench/floor_view" >"$out" 2>/dev/null <"$work/in" &
  else
    E2E_EVENTS=0 E2E_LINTEL=1 "$1/tests/tirvane_e2e_host" <"$work/in" >"$out" 2>/dev/null &
  fi
  pid=$!
  exec 3>"$work/in"
}
stop_fed() {
  exec 3>&-
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
