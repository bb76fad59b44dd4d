# A file dialog answered with the typed name of an existing file and Return leaves nothing
# behind: the next click and keys reach the window and its edits commit; the next run of a
# dialog starts with an empty name.
xd_start
xd_open two.spr
xd_retype Edit10 stroll
xd_key Tab
xd_save_and_wait "$XD_WORK/two.spr"
xd_expect_info "$XD_WORK/two.spr" '.sequences[0].name' stroll
xd_key ctrl+e
xd_answer_dialog zz1.raw
xd_wait_file "$XD_WORK/zz1.raw"
xd_key ctrl+e
xd_answer_dialog new2.raw
xd_wait_file "$XD_WORK/new2.raw"
