#!/usr/bin/env bash
# What the analysis of a song costs per minute of audio, over a set of files analysed one at a time by
# lirado_analysis_eval: the sums of its own wall and CPU seconds over the sum of the files' durations, and
# the largest peak memory of one file. Each figure is set against its goal and reads "met" or "missed";
# a file that cannot be analysed, or a missed goal, makes the exit status 1.
#
#   bench/eval/analysis_cost.sh <lirado_analysis_eval> <file or folder>...
#   (folders are searched for .wav, .flac, .mp3 and .ogg files; goals can be set with
#    LIRADO_GOAL_WALL_PER_MINUTE (0.3 s), LIRADO_GOAL_CPU_PER_MINUTE (1.0 s) and LIRADO_GOAL_PEAK_MB (400))
set -uo pipefail

if [ $# -lt 2 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <lirado_analysis_eval> <file or folder>..." >&2
    exit 2
fi

eval_program=$1
shift
wall_goal=${LIRADO_GOAL_WALL_PER_MINUTE:-0.3}
cpu_goal=${LIRADO_GOAL_CPU_PER_MINUTE:-1.0}
peak_goal=${LIRADO_GOAL_PEAK_MB:-400}

files=()
for argument in "$@"; do
    if [ -d "$argument" ]; then
        while IFS= read -r -d '' found; do files+=("$found"); done \
            < <(find "$argument" -type f \( -iname '*.wav' -o -iname '*.flac' -o -iname '*.mp3' -o -iname '*.ogg' \) -print0 | sort -z)
    else
        files+=("$argument")
    fi
done

if [ ${#files[@]} -eq 0 ]; then
    echo "no audio files found" >&2
    exit 2
fi

failed=0
sums="0 0 0 0"
for file in "${files[@]}"; do
    if ! output=$("$eval_program" "$file" --profile 2>/dev/null); then
        echo "not analysed: $file" >&2
        failed=$((failed + 1))
        continue
    fi
    figures=$(awk '$1 == "durationSeconds" { d = $2 } $1 == "wallSeconds" { w = $2 } $1 == "cpuSeconds" { c = $2 }
                   $1 == "peakMemoryBytes" { p = $2 } END { if (d == "" || w == "" || c == "") exit 1; print d, w, c, p + 0 }' <<< "$output") \
        || { echo "no figures for: $file" >&2; failed=$((failed + 1)); continue; }
    sums=$(awk -v s="$sums" -v f="$figures" 'BEGIN { split (s, a, " "); split (f, b, " ");
                                                   print a[1] + b[1], a[2] + b[2], a[3] + b[3], (b[4] > a[4] ? b[4] : a[4]) }')
done

awk -v s="$sums" -v n="${#files[@]}" -v failed="$failed" -v wg="$wall_goal" -v cg="$cpu_goal" -v pg="$peak_goal" '
function line (name, value, goal, unit) {
    verdict = value <= goal ? "met" : "missed"
    if (verdict == "missed") missed = 1
    printf "%-32s %8.3f %-3s (goal <= %s) %s\n", name, value, unit, goal, verdict
}
BEGIN {
    split (s, a, " ")
    minutes = a[1] / 60
    printf "files %d (not analysed %d), %.2f minutes of audio\n", n, failed, minutes
    if (minutes <= 0) exit 1
    line("wall seconds per minute", a[2] / minutes, wg, "s")
    line("CPU seconds per minute", a[3] / minutes, cg, "s")
    line("peak memory of one file", a[4] / 1048576, pg, "MB")
    exit (missed || failed > 0) ? 1 : 0
}'
