#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and runs them.
#
#   scripts/fuzz.sh smoke              every target's seeds, then 20 s of fuzzing each (CTest label fuzz)
#   scripts/fuzz.sh long SECONDS [TARGET...]
#                                      each target (default: all) for SECONDS or 10 million runs,
#                                      whichever ends first; new inputs go to build/fuzz/fuzz/work/TARGET,
#                                      findings (crash-*, timeout-*, oom-*) to build/fuzz/fuzz/findings/TARGET,
#                                      the log to build/fuzz/fuzz/logs/TARGET.log
#   scripts/fuzz.sh seeds              rewrites the generated seeds in fuzz/corpus/
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin="$root/build/fuzz/fuzz"
all=(overlay_reader pe_signature module_checks registry_records reg_file machine_folder)

case "${1:-smoke}" in
  smoke)
    ctest --preset fuzz -L fuzz
    ;;
  long)
    seconds="${2:?seconds per target}"
    shift 2
    targets=("$@")
    [ "${#targets[@]}" -eq 0 ] && targets=("${all[@]}")
    for target in "${targets[@]}"; do
      mkdir -p "$bin/work/$target" "$bin/findings/$target" "$bin/logs"
      dict=()
      [ -f "fuzz/dict/$target.dict" ] && dict=("-dict=$root/fuzz/dict/$target.dict")
      echo "== $target: $seconds s or 10000000 runs (log: $bin/logs/$target.log)"
      "$bin/fuzz_$target" -max_total_time="$seconds" -runs=10000000 -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 "${dict[@]}" -artifact_prefix="$bin/findings/$target/" \
        "$bin/work/$target" "fuzz/corpus/$target" >"$bin/logs/$target.log" 2>&1 || echo "   finding: see the log"
      grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$bin/logs/$target.log" | tail -2
    done
    ;;
  seeds)
    "$bin/fuzz_seeds" "$root"
    ;;
  *)
    echo "usage: scripts/fuzz.sh [smoke | long SECONDS [TARGET...] | seeds]" >&2
    exit 2
    ;;
esac
