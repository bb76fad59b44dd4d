# Nothing lost on close. A rename stored with Tab and a header value typed, then the window
# closed (Alt+F4 under the window manager, File > Quit on the bare server, which has no one to
# send it): started again, File > "Recover unsaved work" opens the copy as unsaved work for
# its own file, and Save writes it there. Then the same after SIGTERM and after SIGHUP, each
# with a rename typed and not yet stored.
f=$XD_WORK/two.spr
copies() { find "$XDG_DATA_HOME" -name '*.spr' 2>/dev/null | wc -l; }

# The first entry of File > "Recover unsaved work", the last item of the File menu.
recover_newest() {
  xd_click_menu 1
  xd_key Up
  xd_key Right
  xd_shot recover-menu
  xd_key Return
  xd_wait_title "Fenwo ($f)"
}

xd_start
xd_open two.spr
xd_click_row ListBox1 0
xd_retype Edit10 gallop
xd_key Tab
xd_retype Edit2 44
if [ -n "${XD_WM:-}" ]; then
  xd_focus  # the window manager closes the window it holds active
  xd_key alt+F4
else
  xd_click_menu 1
  xd_key Up Up Up Return
fi
xd_wait "the program to end" eval "! kill -0 $XD_PID"
XD_PID=""
xd_expect_info "$f" '.sequences[0].name' walk
[ "$(copies)" = 1 ] || xd_fail "$(copies) recovery copies after the close"

xd_start
recover_newest
xd_save_and_wait "$f"
xd_expect_info "$f" '.sequences[0].name' gallop
xd_expect_info "$f" '.header.height' 44
[ "$(copies)" = 0 ] || xd_fail "the recovery copy is still there after Save"

# Told to end by either signal, with a rename typed and not yet stored.
names=walk,run
for signal in TERM:trot HUP:amble; do
  xd_click_row ListBox1 1
  xd_retype Edit10 "${signal#*:}"
  kill "-${signal%%:*}" "$XD_PID"
  xd_wait "the program to end" eval "! kill -0 $XD_PID"
  XD_PID=""
  xd_expect_info "$f" '.sequences[1].name' "${names#*,}"
  [ "$(copies)" = 1 ] || xd_fail "$(copies) recovery copies after SIG${signal%%:*}"

  xd_start
  recover_newest
  xd_save_and_wait "$f"
  names=gallop,${signal#*:}
  xd_expect_info "$f" '[.sequences[].name] | join(",")' "$names,<new_sequence>,wide"
done
