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
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=/usr/lib/qt6/bin/lupdate
[[ -x "$lupdate" ]] || lupdate=$(command -v lupdate)
for ts in translations/mivelo_*.ts; do
  language=${ts#translations/mivelo_}
  language=${language%.ts}
  only=()
  [[ $language == it ]] && only=(-pluralonly)
  "$lupdate" -silent -no-obsolete -locations none "${only[@]}" -source-language it -target-language "$language" \
    Mivelo MiveloShare -ts "$ts"
done
# What is still to translate.
for ts in translations/mivelo_*.ts; do
  echo "$ts: $(grep -c 'type="unfinished"' "$ts" || true) texts without a translation"
done
