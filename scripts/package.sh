#!/usr/bin/env bash
# Installs what is needed, builds Quorva in Release (in build/release, or
# $QUORVA_BUILD_DIR/release) and writes the Debian package
# build/quorva_VERSION_ARCH.deb. Arguments go to CMake.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QUORVA_BUILD_DIR:-$here/build}
[[ $build_dir = /* ]] || build_dir=$here/$build_dir
release_dir=$build_dir/release
bash "$here/scripts/deps.sh"

# Debian's hardening flags (stack protector, fortified calls, read-only and
# immediately bound relocations), as Debian's own tools give a package.
# CMake reads them from the environment when it first configures release/.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S "$here" -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DQUORVA_BUILD_TESTS=OFF "$@" >/dev/null
# Only what the package installs (packaging/CMakeLists.txt), not the tests.
cmake --build "$release_dir" -j"${QUORVA_JOBS:-$(nproc)}" --target quorva_installed
deb=$(bash "$here/packaging/make_deb.sh" "$release_dir" "$build_dir")
echo "package.sh: wrote $deb"
