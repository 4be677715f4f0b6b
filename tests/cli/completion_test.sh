#!/usr/bin/env bash
# quorva-cli's shell completions as a shell loads them: installed by
# `cmake --install` into a scratch prefix, then bash finds its script through
# bash-completion's own loader and fish through its data folders, as each does
# for an installed package; zsh (where installed) through compinit on a
# pseudo-terminal. Each offers the options quorva-cli takes, the algorithm and
# line names it knows, and files.
# Usage: completion_test.sh BUILD_DIR QUORVA_CLI
set -uo pipefail
[[ ${DEBUG-} ]] && set -x
build_dir=$(cd "$1" && pwd)
cli=$(realpath "$2")
cli_dir=$(dirname "$cli")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build_dir" --component completion --prefix "$prefix" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
mkdir -p "$work/tree/sub" && touch "$work/tree/photo.jpg" "$work/tree/SHA256SUMS"
cd "$work/tree" || exit 1

# What bash offers for the words of a command line, the last being the word
# under the cursor; bash-completion loads the script the first time, as its
# default completion does.
bash_offers() {
  XDG_DATA_DIRS=$prefix/share HOME=$work BASH_COMPLETION_USER_DIR=$work/none bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    compopt() { :; }  # only a completion that bash itself runs may set its options
    _completion_loader quorva-cli
    function=$(complete -p quorva-cli 2>/dev/null | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    [[ -n $function ]] || { echo "no completion loaded" >&2; exit 1; }
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    "$function" quorva-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' bash "$@"
}

fish_offers() {
  XDG_DATA_DIRS=$prefix/share HOME=$work PATH=$cli_dir:$PATH fish -c "complete -C '$1'" | cut -f1 | LC_ALL=C sort
}

# zsh completes only in its line editor: one runs on a pseudo-terminal, and
# Tab lists the choices below the line. zsh draws no list while more keys
# wait, so the output is read until the word looked for ($2) shows (a minute
# at most); then the line is emptied and a command run, whose output comes
# after all that Tab drew.
zsh_offers() {
  HOME=$work PATH=$cli_dir:$PATH zsh -f -c '
    zmodload zsh/zpty
    zpty z zsh -f -i
    zpty -w z "fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; PROMPT=\"> \""
    zpty -w z "setopt nobeep; bindkey \"^I\" list-choices; echo RE\"\"ADY"
    zpty -r z line "*READY*"
    zpty -w -n z "$2"$'"'\\t'"'
    out=
    for i in {1..600}; do
      while zpty -r -t z chunk; do out+=$chunk; done
      [[ $out == *"$3"* ]] && break
      sleep 0.1
    done
    zpty -w z $'"'\\025'"'"echo DO\"\"NE"
    zpty -r z rest "*DONE*"
    print -r -- "$out$rest"
    zpty -d z' zsh "$prefix/share/zsh/site-functions" "$1" "$2" | tr -d '\r'
}

expect_words() {  # what, expected (one per line), got
  [[ $2 == "$3" ]] || fail "$1: expected
$2
got
$3"
}

algorithms=$("$build_dir/bin/quorva_cli_docs" algorithms)
[[ $algorithms == *sha3-256* && $algorithms == *blake2b* ]] || fail "algorithm words: $algorithms"
sorted_algorithms=$(tr ' ' '\n' <<<"$algorithms" | LC_ALL=C sort)

# Every algorithm offered is one quorva-cli takes.
for name in $algorithms; do
  "$cli" --sums "$name" /dev/null >/dev/null 2>&1 || fail "quorva-cli --sums $name is refused"
done

# Every long option the help names is offered, and every option offered is one
# quorva-cli knows.
offered=$(bash_offers quorva-cli --)
# (A quoted one is an example of something else: "'--ignore-m'".)
for option in $("$cli" --help | grep -oE -- "(^|[^'-])--[a-z0-9][a-z0-9-]*" | grep -oE -- '--.*' | LC_ALL=C sort -u); do
  grep -qxE -- "$option=?" <<<"$offered" || fail "bash does not offer $option"
done
for option in $offered; do
  said=$("$cli" "${option%=}" </dev/null 2>&1)
  [[ $said == *"unknown option"* || $said == *"unrecognized option"* ]] && fail "bash offers $option, which quorva-cli does not take"
done

expect_words "bash --sums" "$sorted_algorithms" "$(bash_offers quorva-cli --sums '')"
expect_words "bash --sums=sha3" $'sha3-256\nsha3-512\nsha384' "$(bash_offers quorva-cli --sums=sha3)"
expect_words "bash -a b" $'blake2b\nblake3' "$(bash_offers quorva-cli -c -a b)"
expect_words "bash --lines md5,s" $'md5,sha1\nmd5,sha224\nmd5,sha256\nmd5,sha3-256\nmd5,sha3-512\nmd5,sha384\nmd5,sha512\nmd5,size' \
  "$(bash_offers quorva-cli --lines md5,s)"
expect_words "bash --prune" "--prune" "$(bash_offers quorva-cli --update SHA256SUMS --pru)"
expect_words "bash files" $'SHA256SUMS\nphoto.jpg\nsub' "$(bash_offers quorva-cli --sums sha256 '')"
expect_words "bash --update" "SHA256SUMS" "$(bash_offers quorva-cli --update S)"
expect_words "bash --files0-from=" "photo.jpg" "$(bash_offers quorva-cli --files0-from=p)"

if command -v fish >/dev/null; then
  expect_words "fish --sums" "$sorted_algorithms" "$(fish_offers 'quorva-cli --sums ')"
  expect_words "fish --lines" $'md5,sha1\nmd5,sha224\nmd5,sha256\nmd5,sha3-256\nmd5,sha3-512\nmd5,sha384\nmd5,sha512\nmd5,size' \
    "$(fish_offers 'quorva-cli --lines md5,s')"
  expect_words "fish --up" "--update" "$(fish_offers 'quorva-cli --up')"
  expect_words "fish --update" "SHA256SUMS" "$(fish_offers 'quorva-cli --update S')"
else
  echo "fish is not installed: its completion is not tried"
fi

if command -v zsh >/dev/null; then
  got=$(zsh_offers 'quorva-cli --sums=sha3' sha3-512)
  [[ $got == *sha3-256* && $got == *sha3-512* && $got != *blake2b* ]] || fail "zsh --sums=sha3: $got"
  got=$(zsh_offers 'quorva-cli --upd' --update)
  [[ $got == *--update* ]] || fail "zsh --upd: $got"
  got=$(zsh_offers 'quorva-cli --update S' SHA256SUMS)
  [[ $got == *SHA256SUMS* ]] || fail "zsh --update S: $got"
else
  echo "zsh is not installed: its completion is not tried"
fi

((failures == 0)) || exit 1
echo "PASS: bash, fish and zsh completions"
