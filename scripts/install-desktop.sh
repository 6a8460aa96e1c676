#!/usr/bin/env bash
# Installs Mivelo's desktop entry and icon for the current user and makes
# Mivelo the handler of "mivelo:" links, so that a link such as
# mivelo://download?url=… clicked in a web browser reaches the running
# application (a second start hands it over and ends).
#
#   scripts/install-desktop.sh [PATH-TO-MIVELO]      (default: build/Mivelo/mivelo)
#   scripts/install-desktop.sh --uninstall
#
# Files go to $XDG_DATA_HOME (default ~/.local/share): applications/mivelo.desktop
# and icons/hicolor/scalable/apps/mivelo.svg. Each is written to a temporary
# file first and moved into place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
applications="$data_home/applications"
icons="$data_home/icons/hicolor/scalable/apps"
entry="$applications/mivelo.desktop"
icon="$icons/mivelo.svg"

refresh() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$applications" || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1; then
    gtk-update-icon-cache -q -t "$data_home/icons/hicolor" 2>/dev/null || true
  fi
}

if [[ ${1:-} == "--uninstall" ]]; then
  rm -f "$entry" "$icon"
  refresh
  echo "Mivelo's desktop entry is removed."
  exit 0
fi

program=${1:-"$root/build/Mivelo/mivelo"}
if [[ ! -x $program ]]; then
  echo "No Mivelo program at $program: build it first (scripts/build.sh) or give its path." >&2
  exit 1
fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
if [[ $program == *$'\n'* || $program == *$'\r'* ]]; then
  echo "The program's path holds a line break; it cannot go into a desktop entry." >&2
  exit 1
fi

# The Exec key's quoting, by the desktop-entry rules: inside double quotes
# '"', '`', '$' and '\' are escaped with '\'; then, as in every string value
# of the file, each '\' is written twice, and '%' is written '%%'.
quoted=${program//\\/\\\\}
quoted=${quoted//\"/\\\"}
quoted=${quoted//\`/\\\`}
quoted=${quoted//\$/\\\$}
quoted="\"$quoted\""
quoted=${quoted//\\/\\\\}
quoted=${quoted//%/%%}

mkdir -p "$applications" "$icons"
temporary=$(mktemp "$applications/.mivelo.desktop.XXXXXX")
trap 'rm -f "$temporary"' EXIT
while IFS= read -r line || [[ -n $line ]]; do
  case $line in
    Exec=mivelo*) printf 'Exec=%s%s\n' "$quoted" "${line#Exec=mivelo}" ;;
    TryExec=*) printf 'TryExec=%s\n' "${program//\\/\\\\}" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$root/desktop/mivelo.desktop" > "$temporary"
chmod 0644 "$temporary"
mv -f "$temporary" "$entry"
trap - EXIT

temporary_icon=$(mktemp "$icons/.mivelo.svg.XXXXXX")
cp "$root/desktop/mivelo.svg" "$temporary_icon"
chmod 0644 "$temporary_icon"
mv -f "$temporary_icon" "$icon"

refresh
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default mivelo.desktop x-scheme-handler/mivelo
  echo "Mivelo is installed for this user and opens mivelo:// links ($(xdg-mime query default x-scheme-handler/mivelo))."
else
  echo "Mivelo's desktop entry is installed; xdg-mime is missing (package xdg-utils), so mivelo:// links are" \
       "registered only through the entry's MimeType." >&2
fi
