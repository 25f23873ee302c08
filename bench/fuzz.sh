#!/usr/bin/env bash
# Runs each fuzz target (tests/fuzz/) for the given time, 600 seconds unless told, starting from
# its corpus in tests/fuzz/corpus/<target>/. Inputs that reach new code collect in
# build/fuzz/corpus/<target>/ (copy the good ones into the corpus by hand); a crash is copied
# into the target's corpus at once, where the ordinary test run replays it, and the run fails.
# Usage: bench/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true

# The core embeds the pages, which the fuzz build does not make itself.
[[ -f ui/dist/index.html ]] || (cd ui && npm run --silent build)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for folder in tests/fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
fi

# Stack traces with names.
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}
failed=0
for target in "${targets[@]}"; do
  work=build/fuzz/corpus/$target crashes=build/fuzz/crashes/$target log=build/fuzz/$target.log
  mkdir -p "$work" "$crashes"
  dictionary=()
  [[ -f tests/fuzz/$target.dict ]] && dictionary=("-dict=tests/fuzz/$target.dict")
  echo "==> $target for ${seconds}s (log in $log)"
  if build/fuzz/tests/fuzz/fuzz_"$target" "${dictionary[@]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | tr '\n' ' '
    echo
  else
    failed=1
    tail -n 30 "$log"
    for found in "$crashes"/*; do
      [[ -f $found ]] || continue
      cp "$found" "tests/fuzz/corpus/$target/"
      echo "kept $(basename "$found") in tests/fuzz/corpus/$target/"
    done
  fi
done
exit "$failed"
