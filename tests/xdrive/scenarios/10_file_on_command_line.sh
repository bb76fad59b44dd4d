# fenwo FILE opens the file as File > Open does, its full path in the caption; a file that is
# not there shows the error box over the empty window, which has the keyboard once it closes.
xd_start two.spr
xd_wait_title "Fenwo ($XD_WORK/two.spr)"
xd_stop

boxes() {
  [ "$(xdotool search --all --onlyvisible --pid "$XD_PID" --name '^Fenwo v1\.1$' | wc -l)" -ge 2 ]
}
(cd "$XD_WORK" && exec env QT_QPA_PLATFORM=xcb "$XD_FENWO" missing.spr >>"$XD_OUT/fenwo.log" 2>&1) &
XD_PID=$!
xd_wait "the error box over the main window" boxes
xd_shot error-box
xdotool key Return
xd_wait "the error box to close" eval '! boxes'
XD_WIN=$(main_window)
xd_title_is 'Fenwo v1.1' || xd_fail "the caption changed: $(xd_title)"
xd_wait "the window to have the keyboard" xd_has_focus
