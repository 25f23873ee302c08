# shellcheck shell=bash
# Without a display.
nodisplay=$work/nodisplay
set +e
env -u DISPLAY XDG_DATA_HOME="$nodisplay" "$tirvane" >/dev/null 2>"$out/nodisplay.err"
rc=$?
set -e
check "without a display: non-zero exit" test "$rc" -ne 0
check "without a display: says so" grep -q 'cannot open the display' "$out/nodisplay.err"
check "without a display: no log folder" test ! -e "$nodisplay/com.tirvane.app"
