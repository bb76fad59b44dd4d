# The whole road by mouse and keys: open by typed name, rename a sequence, change a frame's
# step and an image's bounding box by typing and Tab, add a sequence and a frame by clicks,
# save with Ctrl+S, and read the file back.
xd_start
xd_open two.spr
xd_retype Edit10 stroll
xd_key Tab
xd_click_row ListBox2 1
xd_retype Edit9 42
xd_key Tab
xd_retype Edit15 -7
xd_key Tab
xd_click Button1
xd_click Button3
xd_shot edited
xd_save_and_wait "$XD_WORK/two.spr"
f=$XD_WORK/two.spr
xd_expect_info "$f" '.sequences[0].name' stroll
xd_expect_info "$f" '[.sequences[0].frames[].step] | join(",")' '3,42,0'
xd_expect_info "$f" '.collections[0].images[8].left' -7
xd_expect_info "$f" '[.sequences[].name] | join(",")' 'stroll,run,<new_sequence>,wide,<new_sequence>'
xd_expect_info "$f" '.sequences[1].name' run
