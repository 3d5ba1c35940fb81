#!/usr/bin/env bash
# Installs what is missing, builds everything (incrementally) and runs every test, then prints how long
# each of the three steps took.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

started=$SECONDS
lirado_install_packages
packages_done=$SECONDS
lirado_configure_and_build
build_done=$SECONDS
status=0
(cd "$LIRADO_BUILD_DIR" && lirado_with_display ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@") || status=$?
tests_done=$SECONDS

lirado_print_duration() { printf '%-9s %4d min %02d s\n' "$1" $(($2 / 60)) $(($2 % 60)); }
echo "Time taken on $(nproc) cores:"
lirado_print_duration packages $((packages_done - started))
lirado_print_duration build $((build_done - packages_done))
lirado_print_duration tests $((tests_done - build_done))
lirado_print_duration total $((tests_done - started))
exit $status
