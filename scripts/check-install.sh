#!/usr/bin/env bash
# Checks what `cmake --install` makes of a build: installed into a fresh
# prefix, every program and library finds Mivelo's own libraries inside that
# prefix (never in the build tree), none of their libraries is missing, and
# the installed program starts (`bin/mivelo --help`), scripts/run.sh
# builds every program installed in bin/, and what run.sh's build says stays
# off its standard output (`scripts/run.sh --help` prints the help alone).
#
#   scripts/check-install.sh BUILD-FOLDER
#
# Prints what is wrong and exits 1; the prefix is deleted afterwards.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD-FOLDER}
build=$(cd "$build" && pwd)

prefix=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/mivelo-install.XXXXXX")")
home=$(mktemp -d "${TMPDIR:-/tmp}/mivelo-install-home.XXXXXX")
trap 'rm -rf "$prefix" "$home"' EXIT
# Only the installed tree's own search paths count.
unset LD_LIBRARY_PATH

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() {
  echo "install: $*" >&2
  status=1
}

# Every ELF file the install put in bin/ and lib/.
mapfile -t binaries < <(find "$prefix/bin" "$prefix/lib" -type f -exec sh -c \
  'head -c 4 "$1" | grep -q "ELF" && echo "$1"' _ {} \; | sort)
((${#binaries[@]} > 0)) || fail "nothing was installed in bin/ or lib/"
[[ -x $prefix/bin/mivelo ]] || fail "bin/mivelo is missing"
for library in libmivelo_core.so libmivelo_views.so; do
  [[ -f $prefix/lib/mivelo/$library ]] || fail "lib/mivelo/$library is missing"
done

for binary in "${binaries[@]}"; do
  name=${binary#"$prefix"/}
  if ! resolved=$(ldd "$binary" 2>&1); then
    fail "$name: ldd failed: $resolved"
    continue
  fi
  if grep -q 'not found' <<<"$resolved"; then
    fail "$name does not find: $(grep 'not found' <<<"$resolved" | awk '{print $1}' | paste -sd ' ')"
  fi
  # Mivelo's own libraries come from the installed tree.
  while read -r library _ path _; do
    [[ $library == libmivelo* && $path == /* ]] || continue
    path=$(realpath -m "$path")
    case $path in
      "$prefix"/lib/mivelo/*) ;;
      *) fail "$name takes $library from $path, not from the installed lib/mivelo" ;;
    esac
  done <<<"$resolved"
done

# scripts/run.sh builds every program the install ships: the target it
# builds depends on each program installed in bin/.
root=$(cd "$(dirname "$0")/.." && pwd)
run_target=$(grep -o 'scripts/build.sh"\{0,1\} [A-Za-z0-9_-]*' "$root/scripts/run.sh" | awk '{print $2}' | head -n 1 || true)
if [[ -z $run_target ]]; then
  fail "scripts/run.sh builds no named target"
elif ! query=$(ninja -C "$build" -t query "$run_target" 2>&1); then
  fail "the target $run_target of scripts/run.sh is unknown: $query"
else
  built=$(sed -n 's|^    \(.*/\)\{0,1\}\([^/]*\)$|\2|p' <<<"$query")
  for program in "$prefix"/bin/*; do
    [[ -f $program && -x $program ]] || continue
    name=${program##*/}
    grep -qxF "$name" <<<"$built" || fail "scripts/run.sh does not build bin/$name (target $run_target)"
  done
fi

# The installed program starts: its help needs no running desktop.
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
if help=$(cd "$home" && timeout 60 "$prefix/bin/mivelo" --help 2>"$home/stderr"); then
  grep -q 'mivelo download' <<<"$help" || fail "bin/mivelo --help printed no usage: $help"
else
  fail "bin/mivelo --help failed ($?): $(cat "$home/stderr")"
fi

# scripts/run.sh --help prints the program's help alone on its standard
# output, whatever its build says: run here with a build script that talks
# on both streams, and the installed program in the build folder's place.
if [[ -n ${help:-} ]]; then
  tree=$home/tree
  mkdir -p "$tree/scripts" "$tree/build/Mivelo"
  cp "$root/scripts/run.sh" "$tree/scripts/run.sh"
  printf '#!/usr/bin/env bash\necho "[1/1] Linking CXX executable Mivelo/mivelo"\necho "ninja: no work to do." >&2\n' \
    > "$tree/scripts/build.sh"
  chmod +x "$tree/scripts/run.sh" "$tree/scripts/build.sh"
  ln -s "$prefix/bin/mivelo" "$tree/build/Mivelo/mivelo"
  if run_help=$(cd "$home" && MIVELO_BUILD_DIR=$tree/build timeout 60 "$tree/scripts/run.sh" --help 2>"$home/run-stderr"); then
    [[ $run_help == "$help" ]] || fail "scripts/run.sh --help printed more than the help on its standard output: $run_help"
    grep -q 'Linking' "$home/run-stderr" || fail "scripts/run.sh lost what its build said: $(cat "$home/run-stderr")"
  else
    fail "scripts/run.sh --help failed ($?): $(cat "$home/run-stderr")"
  fi
fi

if ((status == 0)); then
  echo "install: ${#binaries[@]} programs and libraries resolve inside the prefix; bin/mivelo --help runs; scripts/run.sh builds every program in bin/ and prints the help alone"
fi
exit "$status"
