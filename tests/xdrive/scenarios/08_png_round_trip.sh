# Image > "Export PNG…" then "Import PNG…" of the same file leaves a sprite that saves
# byte-identical; a PNG in the colours of another collection's palette shows the error box and
# changes nothing.
xd_start
xd_open two.spr
f=$XD_WORK/two.spr
cp "$f" "$XD_WORK/before.spr"
"$XD_CLI" export-png "$f" 1 1 0 "$XD_WORK/other.png"  # "horse": colours not in "knight"'s
xd_click_row ListBox4 2
xd_click_row ListBox5 1
# The Image menu is the fourth caption; "Export PNG…" its seventh item, "Import PNG…" its
# eighth.
xd_click_menu 4
xd_key Down Down Down Down Down Down Down Return
xd_answer_dialog round
xd_wait_file "$XD_WORK/round.png"
xd_click_menu 4
xd_key Down Down Down Down Down Down Down Down Return
xd_answer_dialog round.png
xd_shot imported
xd_save_and_wait "$f"
cmp -s "$f" "$XD_WORK/before.spr" || xd_fail "Export PNG then Import PNG changed the sprite"

xd_click_menu 4
xd_key Down Down Down Down Down Down Down Down Return
xd_answer_dialog other.png
xd_wait_window '^Fenwo v1\.1$'
xd_shot refused
xd_key Return
xd_wait_no_window '^Fenwo v1\.1$'
xd_save_and_wait "$f"
cmp -s "$f" "$XD_WORK/before.spr" || xd_fail "the refused PNG import changed the sprite"
