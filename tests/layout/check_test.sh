#!/usr/bin/env bash
# The layout check against small trees: one that keeps every rule (with the allowed uses of a
# backend) passes, and each breach in the other is reported under its own rule.
set -euo pipefail
check=$(dirname "$0")/check.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() { mkdir -p "$(dirname "$tree/$1")" && printf '%s\n' "$2" >"$tree/$1"; }

put src/features.cpp '#include "platform/linux/x11_pointer.h"'
put src/platform/linux/x11_pointer.cpp '#include "platform/pointer.h"'
put tests/platform/linux/x11_pointer_test.cpp '#include "platform/linux/x11_pointer.h"'
put src/net/listener.cpp '#include "log/log.h"'
put src/lintel/mouse_hook.cpp '#include "platform/pointer.h"'
if ! out=$("$check" "$tree" 2>&1); then
  echo "a tree that keeps the rules was refused:"; echo "$out"; exit 1
fi

put src/platform/linux/x11_hotkeys.h '#include "lintel/global_hotkey.h"'
put src/shell/gtk_shell.cpp '#include "commands/window.h"'
put src/util/text.h '#include "shell/app.h"'
put src/log/log.cpp '  #  include "net/http_server.h"'
put src/net/http_server.cpp '#include "shell/app.h"'
put src/lintel/global_hotkey.cpp '#include "platform/linux/x11_hotkeys.h"'
put tests/lintel/hover_test.cpp 'auto source = platform::x11::open_pointer_source();'
if out=$("$check" "$tree" 2>&1); then echo "breaches passed the check"; exit 1; fi
status=0
for expected in \
  "platform/ must not include commands/, lintel/ or shell/: src/platform/linux/x11_hotkeys.h:1" \
  "shell/ must not include commands/ or lintel/: src/shell/gtk_shell.cpp:1" \
  "util/ must include only util/: src/util/text.h:1" \
  "log/ must include only log/ and util/: src/log/log.cpp:1" \
  "net/ must include only net/, log/ and util/: src/net/http_server.cpp:1" \
  "name a Linux backend: src/lintel/global_hotkey.cpp:1" \
  "name a Linux backend: tests/lintel/hover_test.cpp:1"; do
  grep -qF "$expected" <<<"$out" || { echo "not reported: $expected"; status=1; }
done
[[ $(grep -c '^layout: ' <<<"$out") == 7 ]] || { echo "reported other than the 7 breaches:"; echo "$out"; status=1; }
exit $status
