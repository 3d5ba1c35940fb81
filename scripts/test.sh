#!/usr/bin/env bash
# Installs what is missing, builds everything (incrementally) and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

lirado_install_packages
lirado_configure_and_build
cd "$LIRADO_BUILD_DIR"
lirado_with_display ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
