# A refused number followed by a click on a list row: the error box shows, the click is
# dropped whole (the row stays unselected) and the keyboard goes back to the refused field,
# so the next edit goes to the entry the fields show.
xd_start
xd_open two.spr
xd_retype Edit11 abc
xd_click_row ListBox1 1
xd_wait_window '^Fenwo v1\.1$'
xd_shot error-box
xd_key Return
xd_wait_no_window '^Fenwo v1\.1$'
xd_key End shift+Home BackSpace
xd_type 0
xd_retype Edit10 stroll
xd_key Tab
xd_save_and_wait "$XD_WORK/two.spr"
xd_expect_info "$XD_WORK/two.spr" '[.sequences[].name] | join(",")' 'stroll,run,<new_sequence>,wide'
xd_expect_info "$XD_WORK/two.spr" '.sequences[0].collection_index' 0
