#!/usr/bin/env bash
# Installs what is missing, builds Lirado (incrementally) and starts it with the audio files given.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

lirado_install_packages
LIRADO_BUILD_TARGET="Lirado Sondex" lirado_configure_and_build
lirado_with_display "$LIRADO_BUILD_DIR/src/app/Lirado" "$@"
