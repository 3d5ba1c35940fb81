#!/bin/sh
# Stands in for Sondex in the plug-in scanner tests: takes Sondex's command line, logs the start and end
# of every run into "runs.log" beside the plug-in file, and writes the plug-in file's own content as the
# result, so a test puts into the "plug-in" the plug-in list it wants reported (an empty file: nothing
# written, as when Sondex dies).
# A file "parallel-runs" beside the plug-in holds a number N: each run then waits (at most 10 s) until N
# runs have started and stays a moment longer, so that runs allowed to overlap do overlap.
set -u

format=
plugin=
result=
limit=

for argument in "$@"; do
    case "$argument" in
        --formatName=*) format=${argument#--formatName=} ;;
        --pluginFileOrIdentifier=*) plugin=${argument#--pluginFileOrIdentifier=} ;;
        --resultXmlFile=*) result=${argument#--resultXmlFile=} ;;
        --timeLimitMs=*) limit=${argument#--timeLimitMs=} ;;
        *) echo "FakeSondex: unknown argument '$argument'" >&2; exit 1 ;;
    esac
done

if [ -z "$format" ] || [ -z "$plugin" ] || [ -z "$result" ] || [ -z "$limit" ]; then
    echo "FakeSondex: missing option" >&2
    exit 1
fi

folder=$(dirname -- "$plugin")
log="$folder/runs.log"

printf 'start %s|%s|%s\n' "$#" "$format" "$plugin" >> "$log"

if [ -f "$folder/parallel-runs" ]; then
    wanted=$(cat -- "$folder/parallel-runs")
    tries=0

    while [ "$(grep -c '^start ' "$log")" -lt "$wanted" ] && [ "$tries" -lt 1000 ]; do
        sleep 0.01
        tries=$((tries + 1))
    done

    sleep 0.05
fi

if [ -s "$plugin" ]; then
    cat -- "$plugin" > "$result"
fi

printf 'end %s\n' "$plugin" >> "$log"
