#!/usr/bin/env bash
# The source layout in docs/developing.md names every unit of the program:
# each file stem under platform/, engine/, cli/ and window/ (a .cpp, a .h, or
# both) appears in it as `stem` or `stem.h`. A unit added, renamed or split
# without the map following fails here.
#   layout_names_units.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: layout_names_units.sh SOURCE_DIR}
page=$root/docs/developing.md
layout=$(sed -n '/^## Layout$/,/^## /p' "$page")
# Names written with a trailing * (`form_main*`) stand for every unit they start.
mapfile -t prefixes < <(grep -oE '`[a-z0-9_]+\*`' <<<"$layout" | tr -d '`*')
missing=0
while IFS= read -r stem; do
  name=${stem##*/}
  [[ $name == main ]] && continue
  grep -qE "\`$name(\.h)?\`" <<<"$layout" && continue
  named=0
  for prefix in "${prefixes[@]}"; do [[ $name == "$prefix"* ]] && named=1; done
  ((named)) && continue
  echo "layout_names_units: docs/developing.md's layout does not name $stem" >&2
  missing=1
done < <(cd "$root" && find platform engine cli window -maxdepth 2 \( -name '*.cpp' -o -name '*.h' \) \
           -not -path '*/icon/*' | sed 's/\.\(cpp\|h\)$//' | sort -u)
exit $missing
