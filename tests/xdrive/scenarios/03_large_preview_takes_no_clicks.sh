# A preview grown far beyond its frame (a typed 2000 x 2000) lies beneath the controls: a
# list row and an edit still take their clicks; its context menu still opens where it shows.
xd_start
xd_open two.spr
xd_retype Edit20 2000
xd_key Tab
xd_key End shift+Home BackSpace
xd_type 2000
xd_key Tab
# Its context menu, last item "Export Palette".
xd_click_at 600 140 3
xd_key Up Return
xd_answer_dialog pal.act
xd_wait_file "$XD_WORK/pal.act"
xd_click_row ListBox1 1
xd_retype Edit10 gallop
xd_key Tab
xd_save_and_wait "$XD_WORK/two.spr"
xd_expect_info "$XD_WORK/two.spr" '[.sequences[].name] | join(",")' 'walk,gallop,<new_sequence>,wide'
xd_expect_info "$XD_WORK/two.spr" '.collections[0].images[0].width' 2000
