#!/usr/bin/env bash
# What checking a list's signature adds to quorva-cli -c, by hand:
#   bash bench/signed_list.sh [BUILD_DIR]    (needs: gpg, minisign, signify-openbsd, bash 5)
# Writes 1,000 files of 1 KiB and their SHA-256 list (1,000 lines) under
# $QUORVA_BENCH_DIR (default /tmp/quorva-signed-bench), signs it with keys made
# for the run (a GnuPG home with no passphrase, minisign, signify), and times
# -c of the same list unsigned and signed in each form: a detached OpenPGP
# signature against the keyring, the clearsigned list, the detached one with
# --key, minisign and signify. ROUNDS=N sets the rounds (default 11); the
# forms run in turn each round and the medians are reported, with each signed
# form's difference from the unsigned list. The folder is removed at the end,
# the GnuPG agent the signing started ended first; QUORVA_BENCH_KEEP=1 keeps it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cli=$build/bin/quorva-cli
rounds=${ROUNDS:-11}
[[ -x $cli ]] || { echo "build first: $cli is missing" >&2; exit 1; }
for tool in gpg gpgconf minisign signify-openbsd; do
  command -v "$tool" >/dev/null || { echo "signed_list.sh: needs $tool" >&2; exit 1; }
done
work=${QUORVA_BENCH_DIR:-/tmp/quorva-signed-bench}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export GNUPGHOME=$work/gnupg HOME=$work
cleanup() { gpgconf --kill all 2>/dev/null || true; cd /; [[ ${QUORVA_BENCH_KEEP-} ]] || rm -rf "$work"; }
trap cleanup EXIT

mkdir -m 700 gnupg
gpg --batch --quiet --passphrase '' --quick-gen-key 'Bench Signer <bench@example.org>' ed25519 sign never
gpg --armor --export > key.asc
minisign -G -W -p m.pub -s m.key >/dev/null
signify-openbsd -G -n -p s.pub -s s.sec
mkdir files
for i in $(seq -w 1 1000); do head -c 1024 /dev/urandom > files/f$i; done
sha256sum files/* > plain.sha256
for form in detached clearsigned key minisign signify; do cp plain.sha256 $form.sha256; done
gpg --batch --quiet --detach-sign -o detached.sha256.gpg detached.sha256
gpg --batch --quiet --detach-sign -o key.sha256.gpg key.sha256
gpg --batch --quiet --yes --clearsign -o clearsigned.sha256 plain.sha256
minisign -S -s m.key -m minisign.sha256 >/dev/null
signify-openbsd -S -e -s s.sec -m signify.sha256 -x signify.sha256.sig

declare -A run=(
  [plain]="$cli -c --quiet plain.sha256"
  [detached]="$cli -c --quiet detached.sha256"
  [clearsigned]="$cli -c --quiet clearsigned.sha256"
  [key]="$cli -c --quiet key.sha256 --key key.asc"
  [minisign]="$cli -c --quiet minisign.sha256 --key m.pub"
  [signify]="$cli -c --quiet signify.sha256.sig --key s.pub"
)
forms=(plain detached clearsigned key minisign signify)
for form in "${forms[@]}"; do ${run[$form]} >/dev/null 2>&1 || { echo "signed_list.sh: $form does not pass" >&2; exit 1; }; done
declare -A times
for ((r = 0; r < rounds; r++)); do
  for form in "${forms[@]}"; do
    start=$EPOCHREALTIME
    ${run[$form]} >/dev/null 2>&1
    times[$form]+="$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }') "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base=$(median <<<"${times[plain]}")
printf '%-12s %8s %10s\n' form median added
for form in "${forms[@]}"; do
  m=$(median <<<"${times[$form]}")
  printf '%-12s %7.3fs %+9.1fms\n' "$form" "$m" "$(awk -v a="$m" -v b="$base" 'BEGIN { print (a - b) * 1000 }')"
done
