# Image > "Export sheet…" then "Import sheet…" of the same file leaves a sprite that Save as
# writes byte-identical to the file opened; a sheet described for another collection shows the
# error box and changes nothing.
xd_start
xd_open two.spr
f=$XD_WORK/two.spr
"$XD_CLI" export-sheet "$f" 1 "$XD_WORK/other.png" --json "$XD_WORK/other.json"  # "horse"
xd_click_row ListBox3 0
xd_click_row ListBox4 1
xd_click_row ListBox5 2
# The Image menu is the fourth caption; "Export sheet…" its tenth item, "Import sheet…" its
# eleventh.
xd_click_menu 4
xd_key Down Down Down Down Down Down Down Down Down Down Return
xd_answer_dialog sheet
xd_wait_file "$XD_WORK/sheet.json"
[ -s "$XD_WORK/sheet.png" ] || xd_fail "Export sheet wrote no sheet.png"
[ "$(jq '.images | length' "$XD_WORK/sheet.json")" = 12 ] || xd_fail "the description lists not 12 images"
xd_shot exported
xd_click_menu 4
xd_key Down Down Down Down Down Down Down Down Down Down Down Return
xd_answer_dialog sheet.png
xd_shot imported
# File > "Save as" is the third item of the first menu.
xd_click_menu 1
xd_key Down Down Down Return
xd_answer_dialog saved
xd_wait_file "$XD_WORK/saved.spr"
cmp -s "$XD_WORK/saved.spr" "$f" || xd_fail "Export sheet then Import sheet changed the sprite"

xd_click_menu 4
xd_key Down Down Down Down Down Down Down Down Down Down Down Return
xd_answer_dialog other.png
xd_wait_window '^Fenwo v1\.1$'
xd_shot refused
xd_key Return
xd_wait_no_window '^Fenwo v1\.1$'
rm "$XD_WORK/saved.spr"
xd_click_menu 1
xd_key Down Down Down Return
xd_answer_dialog saved
xd_wait_file "$XD_WORK/saved.spr"
cmp -s "$XD_WORK/saved.spr" "$f" || xd_fail "the refused sheet import changed the sprite"
