#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev qt6-translations-l10n libssl-dev libisal-dev libb2-dev libxxhash-dev zlib1g-dev libgtest-dev
  xvfb xauth xdotool xclip x11-utils dbus dbus-x11 at-spi2-core fonts-wqy-zenhei binutils-mingw-w64
  dpkg-dev librsvg2-bin lintian desktop-file-utils appstream man-db file
  rhash xxhash
  # Signed checksum lists: OpenPGP through GPGME (which runs gpg), minisign's
  # and signify's Ed25519 through libsodium; the tests make their keys with
  # the real tools.
  libgpgme-dev libsodium-dev gnupg minisign signify-openbsd
  # BLAKE3's official C, as the sources the build compiles (Debian has no
  # BLAKE3 library; cmake/blake3.cmake), and b3sum, whose digests and lists
  # the tests compare with.
  librust-blake3-dev b3sum
  # io_uring for reading many small files with few system calls (the program
  # links liburing); FUSE for the slow-store benchmark in bench/.
  liburing-dev libfuse3-dev fuse3
  # quorva-cli's shell completions are tried in each shell they are made for,
  # bash through bash-completion's own loader.
  bash-completion zsh fish
  # The sanitizer builds and the fuzzers (scripts/test.sh): clang, its sanitizer
  # and libFuzzer runtimes, llvm-symbolizer for the reports' stacks, and ccache,
  # which makes a second run of the tests cheap.
  clang libclang-rt-14-dev llvm ccache
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
