# Every menu by keyboard: F10 opens the first menu and the arrows walk on across the empty
# Help menu to the Edit menu, whose Undo Return chooses; Alt+F and the arrows reach Save as;
# Alt+H holds the keys until Escape, and the field takes typing again after it.
xd_start
xd_open two.spr
f=$XD_WORK/two.spr
xd_click Button1  # a fifth sequence, for the Edit menu to undo
xd_key F10
xd_key Right Right Right Right Right  # Options, Help, Image, Palette, Edit
xd_shot edit-menu
xd_key Return  # Undo Add sequence
xd_save_and_wait "$f"
xd_expect_info "$f" '.sequences | length' 4

xd_key alt+f
xd_key Down Down  # Save, Save as
xd_key Return
xd_answer_dialog copy.spr
xd_wait_file "$XD_WORK/copy.spr"
xd_expect_info "$XD_WORK/copy.spr" '.sequences | length' 4

xd_click_row ListBox1 0
xd_click Edit10
xd_key End
xd_key alt+h
xd_key Left Right  # Options, then Help again: nothing for the field
xd_key Escape
xd_type z
xd_key Tab
xd_save_and_wait "$f"
xd_expect_info "$f" '.sequences[0].name' walkz
