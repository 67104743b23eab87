#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and fuzzes the whole program for the given number of seconds (default 60).
# Seeds: fuzz/corpus (kept in the repository) and every example control file.
# Findings are written to build-fuzz/findings/; the script fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-1}"
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang >/dev/null; }
CXX=clang++ cmake -S . -B build-fuzz -DVARNIK_FUZZ=ON -DVARNIK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j4 --target varnik_fuzz >/dev/null
mkdir -p build-fuzz/corpus build-fuzz/findings
cp -n fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
for example in examples/*.inp; do
  [ -e "$example" ] && cp -n "$example" "build-fuzz/corpus/example-$(basename "$example")"
done
./build-fuzz/varnik_fuzz build-fuzz/corpus -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -max_len=16384 -jobs="$jobs" -workers="$jobs" -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 2>&1 \
  | grep -E 'stat::|Done|ERROR|SUMMARY|#[0-9]+ +DONE' || true
if ls build-fuzz/findings/* >/dev/null 2>&1; then
  echo "fuzz: findings in build-fuzz/findings" >&2
  exit 1
fi
echo "fuzz: no findings in ${seconds} s"
