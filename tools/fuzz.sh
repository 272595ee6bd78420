#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with Debian's clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs them one after another.
#
#   tools/fuzz.sh [-t SECONDS] [-i SECONDS] [-b] [TARGET...]
#     -t  how long each text target runs (default 300)
#     -i  how long each image decoder runs (default 600)
#     -b  build only
#     TARGET  the targets to run (default: all, as listed by fuzz/corpus/)
#
# Each target starts from its seeds (fuzz/corpus/<target>) and the inputs that once broke a
# property (fuzz/regressions/<target>); what it finds new is kept in build-fuzz/corpus/<target>,
# a failing input in build-fuzz/findings/<target>/, its log in build-fuzz/logs/<target>.log.
# The summary line of each run gives executions and coverage (cov: edges, ft: features).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
text_seconds=300
image_seconds=600
build_only=0
while getopts "t:i:b" opt; do
  case $opt in
    t) text_seconds=$OPTARG ;;
    i) image_seconds=$OPTARG ;;
    b) build_only=1 ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# clang 14 is Debian 12's; its libFuzzer and sanitizer runtimes are in libclang-rt-14-dev, the
# symbolizer for readable stack traces in llvm-14.
packages=(clang-14 libclang-rt-14-dev llvm-14)
"$root/tools/install-packages.sh" "${packages[@]}"

build="$root/build-fuzz"
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DTALVIRA_FUZZ=ON -DTALVIRA_TESTS=OFF -DTALVIRA_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)"
((build_only)) && exit 0

targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(ls "$root/fuzz/corpus")
fi

export ASAN_OPTIONS="allocator_may_return_null=0:detect_leaks=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
status=0
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "no target $t" >&2; exit 2; }
  case $t in jpeg|jp2|tiff|png|bmp) seconds=$image_seconds ;; *) seconds=$text_seconds ;; esac
  # The backup reader asks its device for a megabyte at each read, and AddressSanitizer makes
  # every such allocation slow: short scripts keep the target at a useful speed.
  limits=()
  [ "$t" = backup ] && limits=(-max_len=1024)
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  seeds=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/regressions/$t" ] && seeds+=("$root/fuzz/regressions/$t")
  log="$build/logs/$t.log"
  echo "== $t: ${seconds} s"
  # Heap beyond 2 GB at once, or one allocation beyond 1 GB, is a finding; one input may take
  # 25 s. One process on one core: the machine is shared.
  if "$build/fuzz/fuzz_$t" "${limits[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=25 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "${seeds[@]}" >"$log" 2>&1; then
    result=passed
  else
    result="FOUND (see $log and $build/findings/$t/)"
    status=1
  fi
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  echo "   $result: ${runs:-?} executions, ${coverage:-no coverage line}"
done
exit $status
