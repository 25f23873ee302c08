# shellcheck shell=bash
# Files dragged from another program onto the lintel: the page hears the drag enter, the drop
# brings the paths, the page opens the file drop, and the asset scheme shows a dropped picture
# but not one that was never dropped. A fresh host, with a drag source the check runs.
drop_in=$work/drop.in lintel_out=$out/drop.out
mkfifo "$drop_in"
env E2E_LINTEL=1 "$host" <"$drop_in" >"$lintel_out" 2>"$out/drop.err" &
drop_host=$!
exec 3>"$drop_in"
drops=$work/drops
mkdir -p "$drops"
touch "$drops/notes with spaces.txt"
convert -size 3x2 xc:red "$drops/red.png"
cp "$drops/red.png" "$drops/never-dropped.png"
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  page "const t = window.__TIRVANE__; window.__drops = []; window.__enters = 0;"\
" await t.listen('filedrop://dropped', e => window.__drops.push(e.payload));"\
" await t.listen('window://file-drag-enter', () => window.__enters++); return 'listening';"
  wait_for 'E2E-REPLY "listening"'
  "$build/tests/drag_source" 100 500 "$drops/notes with spaces.txt" "$drops/red.png" \
    >"$out/drag-source.out" 2>&1 &
  source_pid=$!
  timeout 10 xdotool search --sync --onlyvisible --name '^drag-source$' >/dev/null || true
  # Real motion, as a hand gives it: press on the source, then over to the collapsed lintel.
  xdotool mousemove 1100 700 mousemove_relative -- -940 -140 && sleep 0.3  # (160, 560)
  xdotool mousedown 1
  for _ in $(seq 24); do xdotool mousemove_relative -- 20 -22; sleep 0.03; done  # (640, 32)
  sleep 0.5
  xdotool mousemove_relative -- 0 -12 && sleep 0.5
  xdotool mouseup 1
  for _ in $(seq 50); do grep -q DRAG-END "$out/drag-source.out" && break; sleep 0.1; done
  page "const load = p => new Promise(r => { const i = new Image();"\
" i.onload = () => r(i.naturalWidth); i.onerror = () => r('refused');"\
" i.src = 'asset://localhost/' + encodeURIComponent(p); });"\
" return JSON.stringify({ drops: window.__drops, enters: window.__enters,"\
" module: document.querySelector('[data-module]')?.getAttribute('data-module') ?? 'none',"\
" dropped: await load('$drops/red.png'), other: await load('$drops/never-dropped.png') });"
  for _ in $(seq 50); do grep -q '^E2E-REPLY "{' "$lintel_out" && break; sleep 0.1; done
  seen=$(grep '^E2E-REPLY "{' "$lintel_out" | tail -n 1 | sed 's/^E2E-REPLY //' | python3 -c 'import json,sys; print(json.loads(sys.stdin.read()))')
  field() { python3 -c "import json,sys; print(json.dumps(json.loads(sys.argv[1])[sys.argv[2]]))" "$seen" "$1"; }
  check "a file drag entering the lintel is announced once" test "$(field enters)" = 1
  check "the drop brings the dropped paths, in order" \
    test "$(field drops)" = "[[\"$drops/notes with spaces.txt\", \"$drops/red.png\"]]"
  check "a file drag opens the file drop" test "$(field module)" = '"filedrop"'
  check "the asset scheme shows a dropped picture" test "$(field dropped)" = 3
  check "the asset scheme refuses a picture never dropped" test "$(field other)" = '"refused"'
  import -window root "$out/lintel-file-drop.png" && pass "screenshot in $out/lintel-file-drop.png"
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
else
  failed "the file-drop host is ready (see $out/drop.err)"
fi
exec 3>&-
kill "$drop_host" 2>/dev/null || true
wait "$drop_host" 2>/dev/null || true
