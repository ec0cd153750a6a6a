#!/usr/bin/env bash
# Fuzzes every reader: builds the libFuzzer harnesses of fuzz/ with clang
# (ASan + UBSan) and runs each for SECONDS (default 300) on all cores, its
# corpus started from the seeds and kept in the build folder between runs.
# Usage: scripts/fuzz.sh [SECONDS]. Settings from the environment:
#   FUZZ_BUILD     the build folder (default build-fuzz)
#   FUZZ_JOBS      the processes per harness (default: the cores)
#   FUZZ_ONLY      the harnesses to run, blank between (default: all)
#   FUZZ_COVERAGE  1: afterwards, the line coverage of each harness's sources
#                  by its corpus (a further build; needs llvm-cov)
# An input that fails is left in the build folder's artifacts/ and the
# script ends with status 1 after the other harnesses have run; keep such an
# input under fuzz/regressions/NAME/ once the fault is fixed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-300}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

harnesses=${FUZZ_ONLY:-tape_data_file listing_import listing_round_trip keldorin_output tape_program dos_names zendril_cli}
bash scripts/setup.sh

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZENDRIL_FUZZ=ON -DTAPE_BENCHMARKS=OFF > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0
# The sources each harness is there for, for the coverage in the summary.
declare -A sources=(
  [tape_data_file]='catalogue_formats/tape_data_file.cpp'
  [listing_import]='catalogue_formats/listing_reader.cpp'
  [listing_round_trip]='catalogue_formats/listing_reader.cpp catalogue_formats/listing_writer.cpp'
  [keldorin_output]='tape_listing_tool/search_output_parser.cpp tape_listing_tool/tree_printer.cpp
                     tape_listing_tool/directory_tree.cpp tape_listing_tool/scratch_file.cpp'
  [tape_program]='tape_program/archive_volume.cpp tape_program/volume_tree.cpp tape_program/search_listing.cpp
                  tape_program/dos_names.cpp'
  [dos_names]='tape_program/dos_names.cpp'
  [zendril_cli]='zendril_cli/catalogue_view.cpp zendril_cli/parallel_search.cpp zendril_cli/hit_records.cpp
                 zendril_cli/shown_text.cpp zendril_cli/catalogue_commands.cpp'
)
failed=()
summary=()
for name in $harnesses; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  log="$build/fuzz_$name.log"
  mkdir -p "$corpus" "$artifacts"
  # The seeds CMake found, each once; the corpus keeps what earlier runs added.
  while IFS= read -r seed; do
    [ -n "$seed" ] || continue
    if [ -d "$seed" ]; then
      find "$seed" -type f -exec cp -n -t "$corpus" {} +
    elif [ -f "$seed" ]; then
      cp -n "$seed" "$corpus/"
    fi
  done < "$build/fuzz/$name.seeds"
  options=(-fork="$jobs" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_funcs=0
           -artifact_prefix="$artifacts/")
  case $name in
    listing_* | keldorin_output) options+=(-dict=fuzz/listing.dict) ;;
    # libarchive allocates what a damaged header claims (a name of 2.5 GB)
    # and touches little of it: that is no fault, and no memory is used.
    tape_program) options+=(-malloc_limit_mb=16384) ;;
  esac
  echo "fuzzing $name for $seconds s on $jobs cores"
  status=0
  "$build/bin/fuzz_$name" "${options[@]}" "$corpus" > "$log" 2>&1 || status=$?
  # The executions from the run's last report; the coverage from one pass
  # over the whole corpus, since the reports of -fork count edges per job.
  last=$(grep -E '^#[0-9]+: +cov:' "$log" | tail -1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<< "$last")
  coverage="$build/fuzz_${name}_coverage.log"
  "$build/bin/fuzz_$name" -runs=0 -print_funcs=0 -print_coverage=1 -rss_limit_mb=4096 -malloc_limit_mb=16384 \
    "$corpus" > "$coverage" 2>&1 || true
  inited=$(grep -E '^#[0-9]+[[:space:]]+INITED' "$coverage" | tail -1 || true)
  counters=$(grep -oE '[0-9]+ inline 8-bit counters' "$coverage" | head -1 | cut -d' ' -f1 || true)
  cov=$(sed -E 's/.*cov: ([0-9]+).*/\1/' <<< "$inited")
  corp=$(sed -E 's/.*corp: ([0-9]+).*/\1/' <<< "$inited")
  # The edges of the reader's own sources, from the coverage of each function
  # (their counts take in the paths of exceptions, which hardly ever run).
  own=$(grep -E '^(UN)?COVERED_FUNC' "$coverage" |
    awk -v sources="$(echo ${sources[$name]} | tr ' ' '|')" \
      '{ file = $NF; sub(/:[0-9]+$/, "", file) } file ~ "(" sources ")$" { split($5, e, "/"); a += e[1]; b += e[2] }
       END { if (b > 0) printf "%d of %d edges (%d%%) of its sources", a, b, 100 * a / b }')
  if [ -n "$last" ] && [ -n "$inited" ] && [ -n "$counters" ]; then
    line=$(printf '%-20s %12s executions, corpus %5s, %5s of %5s edges of the program; %s' "$name" "$execs" \
      "$corp" "$cov" "$counters" "$own")
  else
    line=$(printf '%-20s no report (see %s)' "$name" "$log")
  fi
  if [ "$status" -ne 0 ]; then
    line="$line  FAILED (status $status, see $log and $artifacts)"
    failed+=("$name")
    grep -E 'property failed|ERROR: |SUMMARY: ' "$log" | head -5 || true
  fi
  summary+=("$line")
done

echo "fuzzing summary ($seconds s each on $jobs cores; edges as libFuzzer counts them, over the corpus):"
printf '  %s\n' "${summary[@]}"

# Line and region coverage of the readers' sources by each corpus, from a
# build with clang's source-based coverage (needs llvm-cov and llvm-profdata).
if [ "${FUZZ_COVERAGE:-0}" = 1 ]; then
  coverage_build="$build-coverage"
  cmake -S . -B "$coverage_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTAPE_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate > /dev/null
  for name in $harnesses; do
    cmake --build "$coverage_build" -j "$jobs" --target "fuzz_${name}_replay" > /dev/null
    rm -f "$coverage_build/$name.profraw"
    LLVM_PROFILE_FILE="$coverage_build/$name.profraw" "$coverage_build/bin/fuzz_${name}_replay" \
      "$build/corpus/$name" > /dev/null 2>&1 || echo "the corpus of $name does not replay" >&2
    llvm-profdata merge -sparse "$coverage_build/$name.profraw" -o "$coverage_build/$name.profdata"
    echo "coverage of the sources of $name by its corpus:"
    # shellcheck disable=SC2086  # the list of sources, split at blanks
    llvm-cov report "$coverage_build/bin/fuzz_${name}_replay" -instr-profile="$coverage_build/$name.profdata" \
      ${sources[$name]}
  done
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "harnesses that found a failing input: ${failed[*]}" >&2
  exit 1
fi
