#!/bin/bash
# Runs the evaluation of the analysis libraries (see README.md). Not part of CI.
#   tools/eval/run.sh --build <cmake build folder> [--parts beats,key,sections,chords] [more evaluate.py options]
# Installs the evaluation's own packages (Debian and npm), downloads and unpacks the MIDI data packages,
# builds the evaluation programs in the given build folder, then runs evaluate.py under Debian's python3.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work="$here/work"
build=""
args=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --build) build=$(cd "$2" && pwd); args+=(--build "$build"); shift 2 ;;
        --work) work=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
if [[ -z "$build" ]]; then
    echo "usage: $0 --build <cmake build folder> [evaluate.py options]" >&2
    exit 2
fi

# Debian packages the evaluation needs (kept out of scripts/packages.txt: CI never runs this).
missing=()
for package in fluidsynth fluid-soundfont-gm python3-mido python3-mir-eval python3-numpy python3-scipy aubio-tools; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
command -v node > /dev/null && command -v npm > /dev/null || missing+=(nodejs npm)
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# essentia.js, pinned by package-lock.json (integrity hashes checked by npm ci); run only as an outside tool.
if [[ ! -d "$here/node_modules/essentia.js" ]]; then
    (cd "$here" && npm ci --no-audit --no-fund)
fi

# MIDI data: Debian's openttd-openmsx and freedoom packages, unpacked as data (not installed).
if [[ ! -d "$work/data/pkg/usr/share/games/openttd/baseset/openmsx" || ! -d "$work/data/pkg/usr/share/games/doom" ]]; then
    mkdir -p "$work/data/debs" "$work/data/pkg"
    (cd "$work/data/debs" && apt-get download openttd-openmsx freedoom)
    for deb in "$work"/data/debs/*.deb; do
        dpkg -x "$deb" "$work/data/pkg"
    done
fi

# The evaluation programs (only those whose libraries are in the build).
cmake --build "$build" --target lirado_eval_programs --parallel 4

exec /usr/bin/python3 "$here/evaluate.py" --work "$work" "${args[@]}"
