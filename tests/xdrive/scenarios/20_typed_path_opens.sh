# A full path typed into the Open dialog opens what was typed, also where the completer offers
# folders of the same prefix beside the one typed: a folder made by mktemp -d among others.
# Typed at the drive's pace and as fast as xdotool types.
base=$(mktemp -d)
siblings=()
for _ in 1 2 3; do siblings+=("$(mktemp -d)"); done
trap 'rm -rf "$base" "${siblings[@]}"; xd_stop' EXIT
cp "$XD_WORK/two.spr" "$base/k.spr"
xd_start
for delay in 30 30 5 5; do
  xd_key ctrl+o
  xd_wait_window '^(Open|Find)'
  xd_settle 0.3
  xdotool type --delay "$delay" -- "$base/k.spr"
  xd_settle 0.5
  xd_shot "typed-$delay"
  xd_key Return
  xd_wait "the dialog to close" eval "! xd_find_window '^(Open|Find)'"
  xd_wait_title "Fenwo ($base/k.spr)"
  xd_log "typed with $delay ms between keys, opened $base/k.spr"
done
