# Shared by run.sh and test.sh: installs what is missing, then configures and builds incrementally.
set -euo pipefail

LIRADO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LIRADO_BUILD_DIR="${LIRADO_BUILD_DIR:-$LIRADO_ROOT/build}"

lirado_install_packages() {
    local wanted missing=()
    wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$LIRADO_ROOT/scripts/packages.txt")
    for package in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

lirado_configure_and_build() {
    # Clones in different folders share ccache hits.
    export CCACHE_BASEDIR="$LIRADO_ROOT"
    export CCACHE_NOHASHDIR=1
    if [ ! -f "$LIRADO_BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S "$LIRADO_ROOT" -B "$LIRADO_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$LIRADO_BUILD_DIR" --parallel "$(nproc)" ${LIRADO_BUILD_TARGET:+--target $LIRADO_BUILD_TARGET}
}

# Runs "$@" with an X display: the current one, or a private Xvfb at 96 dpi for as long as the command runs.
lirado_with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
        return
    fi
    local display_number=99
    while [ -e "/tmp/.X${display_number}-lock" ] || [ -e "/tmp/.X11-unix/X${display_number}" ]; do
        display_number=$((display_number + 1))
    done
    Xvfb ":$display_number" -screen 0 1920x1080x24 -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
    local xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X${display_number}" ] && break
        sleep 0.1
    done
    local status=0
    DISPLAY=":$display_number" "$@" || status=$?
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    trap - EXIT
    return $status
}
