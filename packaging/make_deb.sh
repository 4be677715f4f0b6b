#!/usr/bin/env bash
# Wraps a configured and built tree into quorva_VERSION_ARCH.deb: installs it
# under /usr into a staging folder (binaries stripped), fills in the control
# file's runtime dependencies from the binaries, and builds the package with
# root as owner of every file. Prints the package's path.
# Usage: make_deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
mkdir -p "$2"
out_dir=$(cd "$2" && pwd)
# A sanitizer build's programs need the sanitizer runtimes and run slowly: no package.
if grep -Eq '^QUORVA_(ASAN|TSAN|FUZZ):BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  echo "make_deb.sh: $build_dir is a sanitizer build; package a plain one" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
DESTDIR=$stage cmake --install "$build_dir" --prefix /usr --strip >/dev/null
# Debian's zsh reads packaged completion functions from vendor-completions;
# site-functions is the local administrator's.
mkdir -p "$stage/usr/share/zsh/vendor-completions"
mv "$stage/usr/share/zsh/site-functions/_quorva-cli" "$stage/usr/share/zsh/vendor-completions/"
rmdir "$stage/usr/share/zsh/site-functions"

binaries=("$stage/usr/bin/quorva" "$stage/usr/bin/quorva-cli")
for binary in "${binaries[@]}"; do
  [[ -x $binary ]] || { echo "make_deb.sh: $binary was not installed; build it first" >&2; exit 1; }
  # What Debian's own packaging strips besides the symbols.
  strip --remove-section=.comment --remove-section=.note "$binary"
done

# dpkg-shlibdeps reads the source package's debian/control (an empty one is
# enough outside a Debian source tree) and knows a package's root by its DEBIAN.
mkdir -p "$work/debian" "$stage/DEBIAN"
: >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "make_deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

arch=$(dpkg --print-architecture)
installed_size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/\${Arch}/$arch/" -e "s/\${shlibs:Depends}/$depends/" -e "s/\${Installed-Size}/$installed_size/" \
  "$build_dir/packaging/control" >"$stage/DEBIAN/control"
version=$(sed -n 's/^Version: //p' "$stage/DEBIAN/control")
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"

# Modes as Debian expects them whatever the umask of the build was.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "${binaries[@]}"

deb=$out_dir/quorva_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
