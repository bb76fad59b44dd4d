# A refused number in Left, then a press elsewhere: one error box, the press dropped whole and
# the keyboard back in Left. A click into Top (whose own exit would refuse Left again) and a
# right click on the direction list (whose popup menu would open) both.

# The program's visible windows, main window and boxes and menus.
window_count() { xdotool search --all --onlyvisible --pid "$XD_PID" '' 2>/dev/null | wc -l; }

xd_start
xd_open two.spr
f=$XD_WORK/two.spr
windows=$(window_count)
n=0
for press in "Edit16 1" "ListBox5 3"; do
  read -r target button <<<"$press"
  n=$((n + 1))
  xd_retype Edit15 abc
  xd_click "$target" "$button"
  xd_wait_window '^Fenwo v1\.1$'
  xd_key Return
  xd_wait_no_window '^Fenwo v1\.1$'
  xd_settle 1
  xd_shot "after-box-$n"
  ! xd_find_window '^Fenwo v1\.1$' >/dev/null || xd_fail "a second error box after a press on $target"
  [ "$(window_count)" = "$windows" ] || xd_fail "a window more than before after a press on $target"
  xd_key End shift+Home BackSpace
  xd_type "-$n"
  xd_key Tab
  xd_save_and_wait "$f"
  xd_expect_info "$f" '.collections[0].images[0].left' "-$n"
done
