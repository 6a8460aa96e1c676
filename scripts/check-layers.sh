#!/usr/bin/env bash
# Checks the layering of Mivelo/: a folder includes only itself and the
# folders before it in the order below, and Qt Widgets is used only under ui/.
# Prints each offending include and exits 1 when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/Mivelo"

order=(base platform model tools download analysis queue browser app ui)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

# The Qt Widgets headers, by the names a source can include them by.
widgets_dir=""
for candidate in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  [[ -d $candidate ]] && widgets_dir=$candidate && break
done
declare -A widgets
if [[ -n $widgets_dir ]]; then
  for header in "$widgets_dir"/*; do widgets[$(basename "$header")]=1; done
fi

status=0
while IFS= read -r file; do
  folder=${file%%/*}
  own=${rank[$folder]:-}
  if [[ -z $own ]]; then
    echo "$file: folder '$folder' is not in the layer order" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      other=${rank[$target]:-}
      if [[ -n $other && $other -gt $own ]]; then
        echo "$file:$number: $folder/ may not include $target/ ($text)" >&2
        status=1
      fi
    elif [[ $folder != ui && $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(QtWidgets/)?([A-Za-z0-9_]+)\> ]]; then
      if [[ -n ${BASH_REMATCH[1]} || -n ${widgets[${BASH_REMATCH[2]}]:-} ]]; then
        echo "$file:$number: Qt Widgets outside ui/ ($text)" >&2
        status=1
      fi
    fi
  done < <(grep -n '#[[:space:]]*include' "$file" || true)
done < <(find . -mindepth 2 \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)

if ((status == 0)); then
  echo "layering: every include follows ${order[*]}"
fi
exit $status
