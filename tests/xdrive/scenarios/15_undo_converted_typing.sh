# Ctrl+Z after typing that the window converts (a letter without a single-byte form shown as
# "?", the depth field's lower case) takes back the typing, never the change to the document
# made before it.
xd_start
xd_open two.spr
f=$XD_WORK/two.spr
xd_click Button1  # a change to the document: a fifth sequence
xd_click_row ListBox1 0
xd_click Edit10
xd_key End
xd_type "Ω"
xd_key ctrl+z
xd_click Edit1
xd_key End
xd_type Q
xd_key ctrl+z
xd_key Tab
xd_save_and_wait "$f"
xd_expect_info "$f" '[.sequences[].name] | join(",")' 'walk,run,<new_sequence>,wide,<new_sequence>'
xd_expect_info "$f" '.header.depth' 7
