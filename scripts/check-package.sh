#!/usr/bin/env bash
# Checks the installation and the Debian package of a finished build:
#   scripts/check-package.sh [build-dir]
# cmake --install into a temporary prefix must bring every file; the .deb must
# unpack to a tree whose three programs answer --version with the project
# version, whose desktop entry and AppStream metadata validate, whose man pages
# open and document every command of sensortool-cli with its options, whose
# bash completion offers those commands and options, which holds no empty or
# build folder, and on which lintian reports no error.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-$here/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
[ -n "$version" ] || { echo "no project version in $build_dir/CMakeCache.txt" >&2; exit 1; }
app_id=org.sensortool.sensortool

# Every file an installation must have, relative to the prefix.
expected=(
  bin/sensortool bin/sensortool-cli bin/sensor-sim
  share/doc/sensortool/help.pdf share/doc/sensortool/help_en.pdf share/doc/sensortool/LICENSE share/doc/sensortool/copyright
  share/doc/sensortool/changelog.gz
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  share/man/man1/sensortool.1.gz share/man/man1/sensortool-cli.1.gz share/man/man1/sensor-sim.1.gz
  share/bash-completion/completions/sensortool-cli share/bash-completion/completions/sensor-sim
  "share/icons/hicolor/scalable/apps/$app_id.svg"
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done

# Checks an installed tree under $1 (the prefix, e.g. .../usr).
check_tree() {
  local prefix="$1" what="$2" f
  for f in "${expected[@]}"; do
    [ -e "$prefix/$f" ] || fail "$what: $f missing"
  done
  for size in 16 256; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png" | grep -q "$size x $size" ||
      fail "$what: the ${size}x${size} icon has another size"
  done
  local prog out
  for prog in sensortool sensortool-cli sensor-sim; do
    if ! out="$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$prog" --version 2>&1)"; then
      fail "$what: $prog --version failed: $out"
    elif ! grep -q "$version" <<<"$out"; then
      fail "$what: $prog --version says '$out', not $version"
    fi
  done
  desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "$what: desktop entry"
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml" ||
    fail "$what: AppStream metadata"
  for prog in sensortool sensortool-cli sensor-sim; do
    out="$(MANWIDTH=80 man -l "$prefix/share/man/man1/$prog.1.gz" 2>&1 | col -b)" || fail "$what: man -l $prog"
    grep -q -- "--help" <<<"$out" || fail "$what: the man page of $prog lacks the options"
  done
  local dir
  while IFS= read -r dir; do fail "$what: empty folder ${dir#"$prefix"/}"; done < <(find "$prefix" -type d -empty)
  while IFS= read -r dir; do fail "$what: build folder ${dir#"$prefix"/}"; done < <(
    find "$prefix" \( -name CMakeFiles -o -name '*_autogen' -o -name CMakeCache.txt -o -name '*.cmake' \))
  check_cli_commands "$prefix" "$what"
}

# The commands the overview of sensortool-cli lists: "  NAME ..." in its
# Commands section.
cli_commands() {
  "$1/bin/sensortool-cli" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p'
}

# The options a help text lists on its option lines ("  -y, --yes  ...").
help_options() { grep -E '^ +-' | grep -oE -- '(^| |,)--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u; }

# What the installed completion offers for a command line ending in $2.
offered() {
  local prefix="$1" line="$2"
  PATH="$prefix/bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1/share/bash-completion/completions/sensortool-cli"
    compopt() { :; }
    COMP_LINE="$2"; COMP_POINT=${#2}
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _sensortool_cli sensortool-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix" "$line"
}

# Every command of sensortool-cli and every option of each command's help
# must be in the man page (the option's whole help line) and be offered by
# the completion.
check_cli_commands() {
  local prefix="$1" what="$2" cli="$1/bin/sensortool-cli" man_text command option line
  man_text="$(MANWIDTH=200 man -l "$prefix/share/man/man1/sensortool-cli.1.gz" 2>/dev/null | col -bx | tr -s ' ')"
  local commands
  commands="$(cli_commands "$prefix")"
  [ -n "$commands" ] || fail "$what: sensortool-cli --help lists no commands"
  local first_words
  first_words="$(offered "$prefix" "sensortool-cli ")"
  for command in $commands; do
    grep -qx -- "$command" <<<"$first_words" || fail "$what: the completion does not offer the command $command"
    [ "$command" = help ] && continue
    local help_text
    help_text="$("$cli" "$command" --help)" || { fail "$what: sensortool-cli $command --help failed"; continue; }
    while IFS= read -r line; do
      grep -qF -- "$(tr -s ' ' <<<"$line")" <<<"$man_text" ||
        fail "$what: the man page lacks '$line' of sensortool-cli $command --help"
    done < <(grep -E '^ +-' <<<"$help_text")
    local options_offered
    options_offered="$(offered "$prefix" "sensortool-cli $command -")"
    # Bash offers an option by its long name; "-h" and "-y" are spellings of those.
    for option in $(help_options <<<"$help_text" | grep -- '^--'); do
      grep -qx -- "$option" <<<"$options_offered" ||
        fail "$what: the completion does not offer $option for sensortool-cli $command"
    done
  done
}

echo "== cmake --install into a temporary prefix =="
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" "install"

echo "== Debian package =="
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build_dir"/sensortool_"$version"_*.deb | head -n1)"
echo "$deb"
dpkg-deb -x "$deb" "$work/deb"
check_tree "$work/deb/usr" "package"
dpkg-deb -f "$deb" Depends | grep -q "fonts-noto-cjk" || fail "package: no dependency on fonts-noto-cjk"
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "package: dpkg-shlibdeps found no Qt dependency"
dpkg-deb -f "$deb" Depends | grep -q "libqt6sql6-sqlite" || fail "package: no dependency on the Qt SQLite plugin"
# lintian exits non-zero on errors; warnings are listed but do not fail.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

[ "$failures" -eq 0 ] || { echo "$failures package check(s) failed" >&2; exit 1; }
echo "package checks passed ($deb)"
