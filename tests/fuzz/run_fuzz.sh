#!/usr/bin/env bash
# Runs each fuzz program of a fuzz build for a while on its stored corpus:
#   tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS TARGET...
# New inputs go to BUILD_DIR/fuzz-work/<target>, so the source tree stays as
# it is; a crash leaves its input in BUILD_DIR/fuzz-artifacts/ and fails the run.
set -euo pipefail
build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failed=0
for target in "$@"; do
  work="$build/fuzz-work/$target"
  artifacts="$build/fuzz-artifacts/$target/"
  mkdir -p "$work" "$artifacts"
  log="$build/fuzz-work/$target.log"
  echo "fuzz: $target for ${seconds}s (log: $log)"
  if "$build/tests/fuzz/fuzz_$target" "$work" "$source_dir/tests/fuzz/corpus/$target" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts" >"$log" 2>&1; then
    grep -E '^#[0-9]+ +DONE' "$log" | tail -n 1 || true
  else
    failed=1
    echo "fuzz: $target FOUND A FAULT; its input is in $artifacts"
    grep -E 'ERROR|broken promise|SUMMARY' "$log" | head -n 5 || true
  fi
done
exit $failed
