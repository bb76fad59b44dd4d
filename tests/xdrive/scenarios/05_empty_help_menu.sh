# The empty Help menu takes nothing: the click after it selects a list row.
xd_start
xd_open two.spr
xd_click_menu 3
xd_click_row ListBox1 1
xd_retype Edit10 gallop
xd_key Tab
xd_save_and_wait "$XD_WORK/two.spr"
xd_expect_info "$XD_WORK/two.spr" '[.sequences[].name] | join(",")' 'walk,gallop,<new_sequence>,wide'
