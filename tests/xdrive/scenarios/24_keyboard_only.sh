# Without the mouse: Open by its shortcut, Tab and Shift+Tab through the fields typing into
# each, and Save chosen from the File menu opened with Alt+F; the saved file holds every value.
xd_start
xd_key ctrl+o
xd_answer_dialog two.spr
f=$XD_WORK/two.spr
xd_wait_title "Fenwo ($f)"
# The keyboard starts in Depth; Height is next, then the other header fields.
xd_key Tab
xd_type 21
xd_key Tab Tab Tab Tab Tab Tab Tab Tab  # Width ... Cover, the sequence's fields, Image index
xd_type 2
xd_key Tab
xd_type 150
xd_key shift+Tab
xd_type 1
xd_key Tab
xd_shot typed
xd_key alt+f
xd_key Down  # Save
xd_shot file-menu
touch -d '2000-01-01' "$f"
xd_key Return
xd_wait "Save to write $f" eval "[ \"\$(stat -c %Y \"$f\")\" != 946684800 ]"
xd_shot saved
xd_expect_info "$f" '.header.height' 21
xd_expect_info "$f" '.sequences[0].frames[0]|[.image,.step]|join(",")' 1,150
