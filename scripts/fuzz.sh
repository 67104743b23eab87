#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and fuzzes the whole program for the given number of seconds (default 60).
# Seeds: fuzz/corpus (kept in the repository) and every example control file.
# Findings are written to build-fuzz/findings/; the script fails when there is one.
# FUZZ_JOBS=N (N > 1) runs N processes in libFuzzer's fork mode, which keeps fuzzing after a
# finding, so a long campaign collects every finding in one go instead of stopping at the first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-1}"
# clang and its fuzzer runtime come with this kind of machine; install them where they do not.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get update -qq && apt-get install -y -qq clang libclang-rt-dev >/dev/null
fi
CXX=clang++ cmake -S . -B build-fuzz -DVARNIK_FUZZ=ON -DVARNIK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j4 --target varnik_fuzz >/dev/null
mkdir -p build-fuzz/corpus build-fuzz/findings
cp -n fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
for example in examples/*.inp; do
  [ -e "$example" ] && cp -n "$example" "build-fuzz/corpus/example-$(basename "$example")"
done
parallel=()
if [ "$jobs" -gt 1 ]; then
  parallel=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
./build-fuzz/varnik_fuzz build-fuzz/corpus -dict=fuzz/varnik.dict -max_total_time="$seconds" -timeout=20 -report_slow_units=20 \
  -rss_limit_mb=2048 -max_len=16384 "${parallel[@]}" -artifact_prefix=build-fuzz/findings/ \
  -print_final_stats=1 2>&1 | tee build-fuzz/fuzz.log | grep -E 'stat::|Done|ERROR|SUMMARY|DONE' || true
if ls build-fuzz/findings/* >/dev/null 2>&1; then
  echo "fuzz: findings in build-fuzz/findings" >&2
  exit 1
fi
echo "fuzz: no findings in ${seconds} s"
