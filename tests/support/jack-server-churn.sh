#!/usr/bin/env bash
# Starts the Lirado program again and again, with no sound server of its own, while a JACK dummy server
# starts and ends in a loop beside it, as the test suite's servers do beside the tests that start the
# program without one. Each program is quit (SIGTERM) once it has drawn its window; a program that ends
# otherwise than with 0 is counted, and one killed by a signal is a crash. Exit 1 when any program
# crashed or failed.
#
# libjack keeps one metadata database per user in /dev/shm/jack_db-<uid>/, which a server removes when
# it ends and the next client or server creates again: a program opening a JACK client while that happens
# can map a region file that is still being made (SIGBUS). This run shows whether that can still happen.
# The race is rare with real servers alone (a server starts and ends about once a second); a fourth
# argument N > 0 also removes the database every N ms, as an ending server does, so that a program that
# opens it meets the race within a few hundred starts.
#
# usage: tests/support/jack-server-churn.sh <Lirado executable> [starts (200)] [programs at once (3)]
#        [remove the database every N ms as well (0: never)]
# Needs jackd; runs under a private Xvfb when DISPLAY is not set.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <Lirado executable> [starts] [programs at once]" >&2
    exit 2
fi

program=$(realpath "$1")
starts=${2:-200}
parallel=${3:-3}
removal_ms=${4:-0}
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
set +e

work=$(mktemp -d /tmp/lirado-jack-churn.XXXXXX)
server="lirado-churn-$$"
socket="/dev/shm/jack_${server}_$(id -u)_0"
trap 'touch "$work/stop"' INT TERM

# The server side: start, wait until its socket is there, end it cleanly, again and again.
run_server_loop() {
    local cycles=0 pid
    while [ ! -e "$work/stop" ]; do
        jackd --no-realtime --name "$server" -d dummy -r 48000 -p 512 -C 2 -P 2 >>"$work/server.log" 2>&1 &
        pid=$!
        for _ in $(seq 300); do
            [ -e "$socket" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        cycles=$((cycles + 1))
        echo "$cycles" >"$work/server-cycles"
    done
}

# What an ending server does to libjack's metadata database, without the rest of a server's life.
run_database_removals() {
    local database="/dev/shm/jack_db-$(id -u)" removals=0
    while [ ! -e "$work/stop" ]; do
        rm -f "$database/metadata.db" "$database/__db.001" "$database/__db.002" "$database/__db.003"
        rmdir "$database" 2>/dev/null
        removals=$((removals + 1))
        echo "$removals" >"$work/removals"
        sleep "$(printf '0.%03d' "$removal_ms")"
    done
}

# One starter: every `parallel`-th start, beginning at $1.
run_programs() {
    local first=$1 i home pid status
    for ((i = first; i < starts; i += parallel)); do
        home="$work/home-$i"
        mkdir -p "$home/.config" "$home/run"
        chmod 700 "$home/run"
        env -u JACK_DEFAULT_SERVER -u JACK_NO_START_SERVER HOME="$home" XDG_CONFIG_HOME="$home/.config" \
            XDG_RUNTIME_DIR="$home/run" LIRADO_REPORT_COMPONENTS="$home/shown-components.txt" \
            "$program" >"$home/output.log" 2>&1 &
        pid=$!
        for _ in $(seq 600); do
            [ -s "$home/shown-components.txt" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -TERM "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        if [ "$status" -gt 128 ]; then
            echo "start $i: killed by signal $((status - 128)) ($(kill -l $((status - 128))))" | tee -a "$work/crashes"
        elif [ "$status" -ne 0 ]; then
            echo "start $i: exit status $status" | tee -a "$work/failures"
        else
            rm -rf "$home"
        fi
        echo "$i" >>"$work/done"
    done
}

churn() {
    run_server_loop &
    local server_loop=$! removal_loop=
    if [ "$removal_ms" -gt 0 ]; then
        run_database_removals &
        removal_loop=$!
    fi
    local starters=()
    for ((k = 0; k < parallel; ++k)); do
        run_programs "$k" &
        starters+=($!)
    done
    wait "${starters[@]}"
    touch "$work/stop"
    wait "$server_loop" $removal_loop
}

lirado_with_display churn

crashes=$( [ -f "$work/crashes" ] && wc -l <"$work/crashes" || echo 0)
failures=$( [ -f "$work/failures" ] && wc -l <"$work/failures" || echo 0)
echo "program starts: $(wc -l <"$work/done"), server starts and ends: $(cat "$work/server-cycles" 2>/dev/null || echo 0)," \
     "database removals besides: $(cat "$work/removals" 2>/dev/null || echo 0)," \
     "crashed: $crashes, other failures: $failures (homes of those kept in $work)"
[ "$crashes" -eq 0 ] && [ "$failures" -eq 0 ]
