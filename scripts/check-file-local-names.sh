#!/usr/bin/env bash
# Checks that no two sources of one library define the same file-local name.
# The libraries compile their sources in batches, several files in one
# translation unit, so a name that is local to a file (in an anonymous
# namespace, a static function or variable, a type, variable or macro
# defined at namespace scope of a .cpp) must not repeat in another file of
# the same library: which files share a batch changes whenever a file is
# added, and two equal names in one batch do not compile.
#
#   scripts/check-file-local-names.sh [LIST | FOLDER …]
#
# Each LIST is a file naming the sources of one library, one a line (the
# build writes them: <build>/unity-sources/<library>.txt); a FOLDER stands
# for every list in it; without arguments build/unity-sources is read. Prints each name that repeats
# and exits 1 when there is one. Needs Universal Ctags (scripts/setup.sh
# installs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Debian names Universal Ctags ctags-universal; "ctags" may be another one.
ctags=ctags-universal
command -v "$ctags" >/dev/null || ctags=ctags
if ! "$ctags" --version 2>/dev/null | grep -q 'Universal Ctags'; then
  echo "file-local names: Universal Ctags is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi

shopt -s nullglob
arguments=("$@")
if ((${#arguments[@]} == 0)); then
  arguments=("$root/build/unity-sources")
fi
lists=()
for argument in "${arguments[@]}"; do
  if [[ -d $argument ]]; then
    lists+=("$argument"/*.txt)
  else
    lists+=("$argument")
  fi
done
if ((${#lists[@]} == 0)); then
  echo "file-local names: no list of a library's sources (configure the build first)" >&2
  exit 1
fi

status=0
checked=0
for list in "${lists[@]}"; do
  library=$(basename "$list" .txt)
  mapfile -t sources < <(grep -E '\.cpp$' "$list" || true)
  ((${#sources[@]} > 0)) || continue
  checked=$((checked + 1))
  # One tag a line: name, file, pattern, then kind:, line:, scope: (where
  # the tag sits inside something) and file: (file-restricted) fields.
  "$ctags" -f - --languages=C++ --langmap=C++:+.cpp --fields=+zKnZf --extras=-q "${sources[@]}" \
    | awk -F'\t' -v library="$library" -v root="$root/" '
      {
        name = $1; file = $2
        if (name ~ /^__anon/) next
        kind = ""; scope = ""; local = 0; line = ""
        for (i = 4; i <= NF; i++) {
          if ($i ~ /^kind:/) kind = substr($i, 6)
          else if ($i ~ /^scope:/) scope = substr($i, 7)
          else if ($i ~ /^line:/) line = substr($i, 6)
          else if ($i == "file:") local = 1
        }
        # Only what is declared at namespace scope: members, locals and
        # parameters belong to their class or function.
        if (scope != "" && scope !~ /^namespace:/) next
        anonymous = (scope ~ /(^namespace:|::)__anon/)
        if (kind ~ /^(class|struct|union|enum|typedef|variable|macro)$/) {
          # Every type, variable and macro a source defines at namespace
          # scope: it is either local to the file or must be unique anyway.
        } else if (kind == "function") {
          # Functions that are not a definition of something declared in a
          # header: static ones and those of an anonymous namespace.
          if (!anonymous && !local) next
        } else {
          next
        }
        sub("^" root, "", file)
        place = file ":" line
        if (!((name, file) in seen)) {
          seen[name, file] = 1
          if (count[name]++) files[name] = files[name] " " place
          else files[name] = place
        }
      }
      END {
        for (name in count) {
          if (count[name] > 1) {
            print library ": \x27" name "\x27 is file-local in more than one of its sources: " files[name]
            repeated++
          }
        }
        exit repeated > 0
      }' | sort || status=1
done

if ((checked == 0)); then
  echo "file-local names: the lists name no source" >&2
  exit 1
fi
if ((status == 0)); then
  echo "file-local names: no library repeats one (${checked} libraries)"
else
  echo "Give each file-local name above a name of its own, or move a helper that is one thing to the folder it belongs to." >&2
fi
exit "$status"
