#!/usr/bin/env bash
# Gathers the interface texts of the code (tr(), QCoreApplication::translate,
# QT_TRANSLATE_NOOP) of the application (Mivelo/) and of the share program
# (MiveloShare/) into translations/mivelo_en.ts. New texts arrive "unfinished":
# write their English in the .ts (Qt Linguist, or by hand in the <translation>
# element, removing type="unfinished"; a text with %n has one form for one and
# one for more). Texts no longer in the code are dropped. The build compiles
# the .ts into the program.
# translations/mivelo_it.ts holds only the texts with %n (the source texts
# are Italian and read in the plural): write their Italian singular and
# plural forms ("%n video trovato", "%n video trovati").
#   scripts/update-translations.sh
# With --check it changes nothing: it gathers into copies and fails, showing
# the difference, when the files lack a text of the code or hold one the code
# no longer has (a text the gatherer cannot see, behind a helper that hides
# its literal, is dropped from the copy and shows here too). Runs with the
# tests.
#   scripts/update-translations.sh --check
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[[ ${1:-} == --check ]] && check=true
lupdate=/usr/lib/qt6/bin/lupdate
[[ -x "$lupdate" ]] || lupdate=$(command -v lupdate)
work=
if $check; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
status=0
for ts in translations/mivelo_*.ts; do
  language=${ts#translations/mivelo_}
  language=${language%.ts}
  only=()
  [[ $language == it ]] && only=(-pluralonly)
  target=$ts
  if $check; then
    target=$work/${ts##*/}
    cp "$ts" "$target"
  fi
  "$lupdate" -silent -no-obsolete -locations none "${only[@]}" -source-language it -target-language "$language" \
    Mivelo MiveloShare -ts "$target"
  if $check && ! diff -u "$ts" "$target" > "$work/difference"; then
    echo "$ts does not hold the texts of the code; run scripts/update-translations.sh and translate the new ones:" >&2
    cat "$work/difference" >&2
    status=1
  fi
done
if $check; then
  exit $status
fi
# What is still to translate.
for ts in translations/mivelo_*.ts; do
  echo "$ts: $(grep -c 'type="unfinished"' "$ts" || true) texts without a translation"
done
