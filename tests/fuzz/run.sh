#!/usr/bin/env bash
# Builds the protocol fuzz target with clang and runs it from the seed sessions.
#   bash tests/fuzz/run.sh [SECONDS [BUILD_DIR]]     (SECONDS: 60 when not given)
# Inputs that break a rule are left as crash-* files in BUILD_DIR; the corpus grows in BUILD_DIR/corpus.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
secs=${1:-60}
dir=${2:-$src/../../build-fuzz}
if ! command -v clang++ >/dev/null; then
  echo "clang++ is missing: the fuzz target is not built"
  exit 77
fi
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j2
mkdir -p "$dir/corpus" "$dir/seeds"
python3 "$src/make_seeds.py" "$dir/seeds"
cd "$dir"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=32}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
./relay_fuzz -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 corpus seeds
