#!/usr/bin/env bash
# What the package holds and says about itself: exactly the expected files,
# the control fields a user and apt see, a desktop entry and AppStream
# metainfo that their validators accept, icons of the sizes their folders
# name, and the Dolphin action.
# Usage: deb_contents.sh DEB_DIR EXPECTED_FILES VERSION
set -euo pipefail
deb=$(echo "$1"/quorva_*.deb)
[[ -f $deb ]] || { echo "FAIL: no package in $1" >&2; exit 1; }
expected_files=$2
version=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[[ $(basename "$deb") == "quorva_${version}_$(dpkg --print-architecture).deb" ]] || fail "package named $(basename "$deb")"

# Regular files only: the folders follow from them.
if ! diff -u "$expected_files" <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort); then
  fail "the file list differs from $expected_files"
fi
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print; bad = 1} END {exit bad}' || fail "files not owned by root"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorva ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == "Quorva maintainers <"*">" ]] || fail "Maintainer: $(field Maintainer)"
# The dependencies come from the binaries: the libraries they link, at least.
depends=$(field Depends | sed 's/ *([^)]*)//g; s/, */\n/g')
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libssl3 libisal2 libb2-1 libxxhash0 libgpgme11 libsodium23; do
  grep -qxF "$library" <<<"$depends" || fail "Depends lacks $library: $(field Depends)"
done
description=$(field Description)
[[ $(head -1 <<<"$description") == "check files and folders by their MD5, SHA-1 and CRC-32 checksums" ]] ||
  fail "short description: $(head -1 <<<"$description")"
(($(wc -l <<<"$description") > 3)) || fail "no long description"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

entry=$root/usr/share/applications/quorva.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
for line in 'Name=Quorva' 'Exec=quorva %F' 'Icon=quorva' 'MimeType=inode/directory;application/octet-stream;' \
            'Comment[zh_CN]=Hash校验工具(MD5/SHA1/CRC32)' 'GenericName[zh_CN]=Hash校验工具' \
            "X-Quorva-Version=$version"; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks '$line'"
done
# English for every other language.
for key in Comment GenericName; do
  value=$(sed -n "s/^$key=//p" "$entry")
  [[ -n $value && -z $(LC_ALL=C tr -d ' -~' <<<"$value") ]] || fail "$key has no English text: '$value'"
done

metainfo=$(echo "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo lists no release $version"

for png in "$root"/usr/share/icons/hicolor/*x*/apps/quorva.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file "$png" | grep -q "PNG image data, ${size/x/ x }," || fail "$png is not a $size PNG: $(file -b "$png")"
done

menu=$root/usr/share/kio/servicemenus/quorva-check.desktop
for line in 'Name=用 Quorva 校验' 'Exec=quorva %F' 'MimeType=all/allfiles;inode/directory;'; do
  grep -qxF "$line" "$menu" || fail "service menu lacks '$line'"
done

for page in quorva quorva-cli; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null | grep . && fail "man page $page warns"
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .*\"Quorva $version\"" || fail "man page $page has no version $version"
done

((failures == 0)) || exit 1
echo "PASS: $(dpkg-deb -c "$deb" | wc -l) entries, fields, desktop entry, metainfo, icons, service menu, man pages"
