#!/usr/bin/env bash
# Makes the package from the test build into DEB_DIR (emptied first).
# Usage: make_test_deb.sh SOURCE_DIR BUILD_DIR DEB_DIR
set -euo pipefail
rm -rf "$3"
mkdir -p "$3"
bash "$1/packaging/make_deb.sh" "$2" "$3"
