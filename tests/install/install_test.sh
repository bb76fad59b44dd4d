#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop sees of it: both programs,
# a valid menu entry, the icons, and the sprite type known by name and by content.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in bin/fenwo bin/fenwo-cli share/applications/fenwo.desktop \
         share/icons/hicolor/48x48/apps/fenwo.png share/icons/hicolor/scalable/apps/fenwo.svg \
         share/thumbnailers/fenwo.thumbnailer; do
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
exit $fail
