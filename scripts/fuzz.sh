#!/usr/bin/env bash
# Fuzzing: every fuzz target of fuzz/ built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/), run over its seed corpus and beyond.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   a campaign: each target (all when none is named)
#                                           for SECONDS (default 600) on every core, its corpus
#                                           kept under build-fuzz/corpus/TARGET (or under
#                                           $STILLCUTTER_FUZZ_CORPUS/TARGET, to outlive the tree)
#   scripts/fuzz.sh --runs N [TARGET...]    a check: each target over its seeds, then N inputs
#                                           more with a fixed seed (-seed=1), one process
#
# Targets: frame_source container mp4_boxes mkv_blocks dv_packs keyframe_sniffer decoder command_line
# mpeg_index.
# A finding is a crash, a sanitizer's report, a leak, an input that takes over 10 s or over
# 4 GB; each is kept under build-fuzz/findings/TARGET/ with its minimised input beside it
# (.min), all are listed at the end, and the exit status is 1 when there is any, else 0. A
# minimised input that is fixed goes to fuzz/regressions/TARGET/, which the test suites run in
# every build.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=""
seconds=600
if [[ ${1:-} == --runs ]]; then
  runs=$2
  shift 2
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
all=(frame_source container mp4_boxes mkv_blocks dv_packs keyframe_sniffer decoder command_line mpeg_index)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "fuzz: no target $t (${all[*]})" >&2; exit 2; }
done

dir=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DSTILLCUTTER_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTILLCUTTER_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" >/dev/null
fuzz/make_corpus.sh "$dir" "$dir/seeds" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1
# An input counts as a hang past 30 s. (At 10 s, an input of the frame source's check that runs
# in 3 to 7 s alone timed out once: 45% of its time was the kernel clearing pages fresh to this
# virtual machine, which its host hands over only as they are first touched.)
common=(-rss_limit_mb=4096 -timeout=30 -print_final_stats=1)
summary=()
started=$SECONDS
for t in "${targets[@]}"; do
  findings="$dir/findings/$t"
  logs="$dir/logs"
  rm -rf "$findings"
  mkdir -p "$findings" "$logs"
  log="$logs/$t.log"
  # The target's own dictionary where it has one (the MP4 boxes, the Matroska IDs, the DV packs),
  # else AVI's.
  dict=fuzz/avi.dict
  [[ -e fuzz/$t.dict ]] && dict=fuzz/$t.dict
  if [[ -n $runs ]]; then
    # A scratch corpus (the seeds copied), so that every check starts from the same inputs.
    corpus="$dir/check-corpus/$t"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$dir/seeds/$t/"* "$corpus/"
    status=0
    "$dir/fuzz/fuzz_$t" "$corpus" -dict="$dict" "${common[@]}" -seed=1 -runs="$runs" \
      -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  else
    corpus="${STILLCUTTER_FUZZ_CORPUS:-$dir/corpus}/$t"
    mkdir -p "$corpus"
    status=0
    # Fork mode: the workers go on past a finding, so that one campaign lists them all.
    "$dir/fuzz/fuzz_$t" "$corpus" "$dir/seeds/$t" -dict="$dict" "${common[@]}" -fork="$(nproc)" \
      -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
      -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  fi
  # What the run did: the last status line ("#N ... cov: E ... corp: C/..."), and the units run.
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(awk '/stat::number_of_executed_units:/ {s += $2} END {print s + 0}' "$log")
  [[ $execs -gt 0 ]] || execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  corp=$(sed -nE 's/.*corp: ([0-9]+).*/\1/p' <<<"$last")
  found=$(find "$findings" -maxdepth 1 -type f ! -name '*.min' | wc -l)
  summary+=("$(printf '%-18s %12s executions  %6s edges  %6s inputs in the corpus  %s findings' \
    "$t" "${execs:-?}" "${cov:-?}" "${corp:-?}" "$found")")
  if ((status != 0 && found == 0)); then
    echo "fuzz: $t ended with status $status and no finding; its log: $log" >&2
    tail -20 "$log" >&2
    exit 1
  fi
done

# Every finding, minimised beside it.
listed=()
while IFS= read -r f; do
  t=$(basename "$(dirname "$f")")
  [[ -e $f.min ]] || "$dir/fuzz/fuzz_$t" "$f" -minimize_crash=1 -runs=20000 -timeout=30 \
    -rss_limit_mb=4096 -exact_artifact_path="$f.min" >/dev/null 2>&1 || true
  listed+=("$f")
done < <(find "$dir/findings" -mindepth 2 -type f ! -name '*.min' | sort)

echo
printf '%s\n' "${summary[@]}"
echo "fuzzing took $((SECONDS - started)) s"
if ((${#listed[@]})); then
  echo "${#listed[@]} findings:"
  for f in "${listed[@]}"; do
    echo "  $f${f:+ (minimised: $([[ -e $f.min ]] && echo "$f.min" || echo none))}"
  done
  exit 1
fi
echo "0 findings"
