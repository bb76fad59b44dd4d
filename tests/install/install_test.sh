#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop sees of it: both programs,
# a valid menu entry that opens sprites, the icons, the sprite type known by name and by
# content, a thumbnailer that works as a desktop runs it, software-centre metadata, manual
# pages and shell completion.
#   install_test.sh BUILD_DIR FIXTURES_PROGRAM
set -euo pipefail
build_dir=$1
fixtures=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in bin/fenwo bin/fenwo-cli share/applications/fenwo.desktop \
         share/icons/hicolor/48x48/apps/fenwo.png share/icons/hicolor/scalable/apps/fenwo.svg \
         share/thumbnailers/fenwo.thumbnailer share/metainfo/org.fenwo.Fenwo.metainfo.xml \
         share/man/man1/fenwo.1 share/man/man1/fenwo-cli.1 \
         share/bash-completion/completions/fenwo-cli share/bash-completion/completions/fenwo; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/fenwo.desktop"

update-mime-database "$prefix/share/mime"
printf '<sprite>\0004\000' > "$prefix/knight.spr"
cp "$prefix/knight.spr" "$prefix/knight"  # no extension: known by its first bytes
printf 'plain text\n' > "$prefix/notes"
type_of() {
  XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$prefix/none" \
    gio info -a standard::content-type "$1" 2>/dev/null | sed -n 's/.*content-type: //p'
}
fail=0
for f in knight.spr knight; do
  t=$(type_of "$prefix/$f")
  [ "$t" = application/x-fenwo-sprite ] || { echo "$f: type $t"; fail=1; }
done
t=$(type_of "$prefix/notes")
[ "$t" != application/x-fenwo-sprite ] || { echo "notes taken for a sprite"; fail=1; }

# File managers built on GIO offer the editor for sprites once the desktop database knows it.
# (The entry's TryExec must find the editor on PATH.)
update-desktop-database "$prefix/share/applications" 2>/dev/null
handlers=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$prefix/none" \
  gio mime application/x-fenwo-sprite 2>&1 || true)
grep -q 'fenwo.desktop' <<<"$handlers" || { echo "gio mime offers no fenwo: $handlers"; fail=1; }

# The thumbnailer as a desktop runs it: Exec with %s, %i and %o filled in, the program found
# through PATH.
"$fixtures" "$prefix"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/fenwo.thumbnailer")
command_line=${exec_line//%s/64}
command_line=${command_line//%i/\'$prefix/dance.spr\'}
command_line=${command_line//%o/\'$prefix/thumbnail.png\'}
PATH="$prefix/bin:$PATH" sh -c "$command_line" || { echo "thumbnailer failed: $command_line"; fail=1; }
if [ -s "$prefix/thumbnail.png" ]; then
  size=$(identify -format '%w %h' "$prefix/thumbnail.png" 2>/dev/null || true)
  # dance.spr's first image is 96 x 64: at the largest whole scale that fits 64 x 64, a half.
  [ "$size" = "48 32" ] || { echo "thumbnail is '$size', not 48 x 32"; fail=1; }
  [ "$(head -c 8 "$prefix/thumbnail.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    { echo "thumbnail is not a PNG"; fail=1; }
else
  echo "no thumbnail written"; fail=1
fi

appstreamcli validate --no-net "$prefix/share/metainfo/org.fenwo.Fenwo.metainfo.xml" >/dev/null ||
  { appstreamcli validate --no-net "$prefix/share/metainfo/org.fenwo.Fenwo.metainfo.xml"; fail=1; }

# The manual pages, found by man under the prefix, name every command.
for page in fenwo fenwo-cli; do
  MANPATH="$prefix/share/man" man -w "$page" >/dev/null 2>&1 || { echo "man finds no $page"; fail=1; }
done
page=$(sed 's/\\-/-/g' "$prefix/share/man/man1/fenwo-cli.1")
for command in $("$prefix/bin/fenwo-cli" --help | sed -n 's/^  \([a-z-]*\): .*/\1/p'); do
  grep -q -- "$command" <<<"$page" || { echo "man page lacks $command"; fail=1; }
  # Completion offers every command, and each command's own options.
  offered=$(bash -c 'source "$1"; COMP_WORDS=(fenwo-cli "${2:0:3}"); COMP_CWORD=1; _fenwo_cli
                     printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/fenwo-cli" "$command")
  grep -qx -- "$command" <<<"$offered" || { echo "completion does not offer $command"; fail=1; }
  options=$(bash -c 'source "$1"; COMP_WORDS=(fenwo-cli "$2" --); COMP_CWORD=2; _fenwo_cli
                     printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/fenwo-cli" "$command")
  for option in $("$prefix/bin/fenwo-cli" help "$command" | sed -n '1s/^Usage: //p' | grep -o -- '--[a-z-]*'); do
    grep -qx -- "$option" <<<"$options" || { echo "completion of $command lacks $option"; fail=1; }
  done
done
exit $fail
