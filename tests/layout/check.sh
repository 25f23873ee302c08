#!/usr/bin/env bash
# The layout rules of the core, checked on the tree at $1 (the repository):
# - platform/ includes nothing of commands/, lintel/ or shell/;
# - shell/ includes nothing of commands/ or lintel/;
# - log/ and util/ include only themselves (and log/ also util/), net/ only these and itself;
# - only features.cpp and platform/linux/ (sources and their tests) name a Linux backend, that
#   is include a platform/linux/ header or use the x11 namespace.
# Prints each breach and exits 1 when there is one.
set -euo pipefail
root=${1:?repository}
cd "$root"
breaches=0

# Lines of `files...` that include one of our headers whose path matches `pattern`.
includes() {
  local pattern=$1; shift
  [[ $# -gt 0 ]] || return 0
  grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($pattern)" "$@" || true
}
sources_in() { find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort; }
breach() {
  local rule=$1 lines=$2
  [[ -z $lines ]] && return 0
  while IFS= read -r line; do echo "layout: $rule: $line"; done <<<"$lines"
  breaches=$((breaches + 1))
}

mapfile -t platform < <(sources_in src/platform)
breach "platform/ must not include commands/, lintel/ or shell/" \
  "$(includes 'commands/|lintel/|shell/' "${platform[@]}")"
mapfile -t shell < <(sources_in src/shell)
breach "shell/ must not include commands/ or lintel/" "$(includes 'commands/|lintel/' "${shell[@]}")"
mapfile -t util < <(sources_in src/util)
breach "util/ must include only util/" "$(includes '[a-z_]+/' "${util[@]}" | grep -v '"util/' || true)"
mapfile -t log < <(sources_in src/log)
breach "log/ must include only log/ and util/" \
  "$(includes '[a-z_]+/' "${log[@]}" | grep -vE '"(log|util)/' || true)"
mapfile -t net < <(sources_in src/net)
breach "net/ must include only net/, log/ and util/" \
  "$(includes '[a-z_]+/' "${net[@]}" | grep -vE '"(net|log|util)/' || true)"

mapfile -t outside < <(sources_in src tests bench tools app | grep -v '/platform/linux/' |
  grep -vx 'src/features.cpp')
breach "only features.cpp and platform/linux/ may name a Linux backend" \
  "$( (includes 'platform/linux/' "${outside[@]}"
       [[ ${#outside[@]} -gt 0 ]] && grep -HnE '\bx11::' "${outside[@]}") || true)"

exit $((breaches > 0))
