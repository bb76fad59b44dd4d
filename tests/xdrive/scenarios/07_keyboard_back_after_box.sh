# When an error box closes the window has the keyboard again, also on a bare X server: the
# next keys reach it (Ctrl+S saves).
xd_start
xd_open two.spr
xd_retype Edit11 abc
xd_key Tab
xd_wait_window '^Fenwo v1\.1$'
xd_key Return
xd_wait_no_window '^Fenwo v1\.1$'
xd_wait "the window to have the keyboard" xd_has_focus
xd_save_and_wait "$XD_WORK/two.spr"
