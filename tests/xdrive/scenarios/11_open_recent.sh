# File > "Open recent" across two runs: a.spr then b.spr opened, the program quit from its
# menu and started again lists b then a; choosing a opens it; once a.spr is deleted, choosing
# it shows the error box and drops it. The settings live in a folder of the scenario's own.
export XDG_CONFIG_HOME="$XD_WORK/config"
settings="$XDG_CONFIG_HOME/Fenwo/Fenwo.conf"
cp "$XD_WORK/two.spr" "$XD_WORK/a.spr"
cp "$XD_WORK/two.spr" "$XD_WORK/b.spr"

# The File menu with "Open recent" chosen from the end (before "Recover unsaved work") and
# its submenu open.
open_recent_menu() {
  xd_click_menu 1
  xd_key Up Up
  xd_key Right
  xd_shot "${1:-recent}"
}
recent_files() { sed -n 's/^files=//p' "$settings"; }

xd_start
xd_open a.spr
xd_open b.spr
[ "$(recent_files)" = "$XD_WORK/b.spr, $XD_WORK/a.spr" ] || xd_fail "kept: $(recent_files)"
# Quit, the last of the first File items, three up from the end.
xd_click_menu 1
xd_key Up Up Up Return
xd_wait "the program to end" eval "! kill -0 $XD_PID"
XD_PID=""

xd_start
open_recent_menu b-then-a
xd_key Down Return
xd_wait_title "Fenwo ($XD_WORK/a.spr)"
[ "$(recent_files)" = "$XD_WORK/a.spr, $XD_WORK/b.spr" ] || xd_fail "kept: $(recent_files)"

rm "$XD_WORK/a.spr"
open_recent_menu a-then-b
xd_key Return
xd_wait_window '^Fenwo v1\.1$'
xd_shot error-box
xd_key Return
xd_wait_no_window '^Fenwo v1\.1$'
[ "$(recent_files)" = "$XD_WORK/b.spr" ] || xd_fail "kept after the error: $(recent_files)"
open_recent_menu b-alone
xd_key Return
xd_wait_title "Fenwo ($XD_WORK/b.spr)"
