#!/usr/bin/env bash
# Checks the layering of Mivelo/: a folder includes only itself and the
# folders before it in the order below, and Qt Widgets is used only under ui/.
# Prints each offending include and exits 1 when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/Mivelo"

order="base platform model tools download analysis queue browser app ui"

# The Qt Widgets headers, by the names a source can include them by.
widgets_dir=""
for candidate in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  [[ -d $candidate ]] && widgets_dir=$candidate && break
done
widgets_list=$(mktemp)
trap 'rm -f "$widgets_list"' EXIT
if [[ -n $widgets_dir ]]; then
  ls "$widgets_dir" > "$widgets_list"
fi

# The application's models sit in app/<window>/, beside their views in
# ui/<window>/: no loose file in app/, no app/ folder that ui/ lacks.
layout_status=0
for loose in app/*.h app/*.cpp; do
  [[ -e $loose ]] || continue
  echo "$loose: the application's models live in a window's subfolder of app/" >&2
  layout_status=1
done
for folder in app/*/; do
  folder=${folder#app/}; folder=${folder%/}
  if [[ ! -d ui/$folder ]]; then
    echo "app/$folder: no ui/$folder beside it; name app/'s subfolders like ui/'s" >&2
    layout_status=1
  fi
done

# One pass over every source below the top folder.
find . -mindepth 2 \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort \
  | xargs -r awk -v order="$order" -v widgets="$widgets_list" '
    BEGIN {
      n = split(order, names, " ")
      for (i = 1; i <= n; i++) rank[names[i]] = i
      while ((getline header < widgets) > 0) widget[header] = 1
      status = 0
    }
    FNR == 1 {
      folder = FILENAME; sub(/\/.*/, "", folder)
      if (!(folder in rank)) {
        print FILENAME ": folder \x27" folder "\x27 is not in the layer order" > "/dev/stderr"
        status = 1
      }
    }
    /^[ \t]*#[ \t]*include/ {
      if (!(folder in rank)) next
      if (match($0, /"[a-z_]+\//)) {
        target = substr($0, RSTART + 1, RLENGTH - 2)
        if ((target in rank) && rank[target] > rank[folder]) {
          print FILENAME ":" FNR ": " folder "/ may not include " target "/ (" $0 ")" > "/dev/stderr"
          status = 1
        }
      } else if (folder != "ui" && match($0, /<(QtWidgets\/)?[A-Za-z0-9_]+>/)) {
        name = substr($0, RSTART + 1, RLENGTH - 2)
        if (name ~ /^QtWidgets\// || (name in widget)) {
          print FILENAME ":" FNR ": Qt Widgets outside ui/ (" $0 ")" > "/dev/stderr"
          status = 1
        }
      }
    }
    END {
      if (status == 0) print "layering: every include follows " order
      exit status
    }' && exit "$layout_status"
