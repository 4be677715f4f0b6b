#!/usr/bin/env bash
# The packaged quorva-cli, unpacked into a scratch root, runs against the
# system's libraries: --help, and a short run whose digests match md5sum's,
# sha1sum's and the CRC-32 check value.
# Usage: deb_scratch_root.sh DEB_DIR
set -euo pipefail
deb=$(echo "$1"/quorva_*.deb)
[[ -f $deb ]] || { echo "FAIL: no package in $1" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
cli=$root/usr/bin/quorva-cli

help=$("$cli" --help) || { echo "FAIL: quorva-cli --help ended with status $?" >&2; exit 1; }
grep -q '^Usage: quorva-cli' <<<"$help" || { echo "FAIL: --help printed: $help" >&2; exit 1; }

# "123456789" is the CRC-32 check input; its value CBF43926 is published with the algorithm.
printf '123456789' >"$root/check.txt"
blocks=$("$cli" --lines md5,sha1,crc32 "$root/check.txt") || { echo "FAIL: the run ended with status $?" >&2; exit 1; }
md5=$(md5sum "$root/check.txt" | cut -c1-32 | tr a-f A-F)
sha1=$(sha1sum "$root/check.txt" | cut -c1-40 | tr a-f A-F)
for value in "$md5" "$sha1" CBF43926; do
  grep -q "：$value\$" <<<"$blocks" || { echo "FAIL: $value is not in the block:" >&2; echo "$blocks" >&2; exit 1; }
done
echo "PASS: the unpacked quorva-cli runs; MD5 $md5, SHA-1 $sha1, CRC-32 CBF43926"
