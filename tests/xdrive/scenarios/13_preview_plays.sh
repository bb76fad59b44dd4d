# View > "Preview window" plays the selected sequence: two looks at the preview window 200 ms
# apart differ while it plays; after Stop, Save as writes a file byte-identical to the one
# opened (watching never changes the document).
xd_start
xd_open dance.spr
f=$XD_WORK/dance.spr
xd_click_row ListBox1 0
xd_click_row ListBox3 0
xd_click_row ListBox5 0
# View is the seventh caption; "Preview window" its one item.
xd_click_menu 7
xd_key Down Return
xd_wait_window '^Fenwo preview$'
preview=$(xd_find_window '^Fenwo preview$')
xd_settle 0.5
xd_shot preview-open
# The screen has no room beside the main window in the middle, so the preview opens against
# an edge of the screen, below the main window's menus, which stay in sight.
eval "$(xdotool getwindowgeometry --shell "$XD_WIN" | sed 's/^/main_/')"
eval "$(xdotool getwindowgeometry --shell "$preview" | sed 's/^/preview_/')"
xd_log "main window at $main_X,$main_Y ${main_WIDTH}x$main_HEIGHT;" \
  "preview at $preview_X,$preview_Y ${preview_WIDTH}x$preview_HEIGHT"
[ "$preview_X" -le 16 ] || [ $((preview_X + preview_WIDTH)) -ge $((1280 - 16)) ] ||
  xd_fail "the preview window is against neither edge of the screen"
# The menu bar is at least 18 pixels tall in every style the drive meets.
[ "$preview_Y" -ge $((main_Y + 18)) ] || xd_fail "the preview window covers the main window's menus"

# The Play button is the first control, top left.
play() {
  xdotool mousemove --window "$preview" 30 20 click 1
  xd_settle 0.2
}
capture() { import -window "$preview" "$XD_OUT/$1.png"; }
play
capture playing-1
sleep 0.2
capture playing-2
xd_shot playing
changed=$(compare -metric AE "$XD_OUT/playing-1.png" "$XD_OUT/playing-2.png" null: 2>&1 || true)
xd_log "pixels changed while playing: $changed"
[ "${changed%% *}" != 0 ] || xd_fail "the playing preview did not change in 200 ms"

play
xd_settle 0.3
capture stopped-1
sleep 0.4
capture stopped-2
held=$(compare -metric AE "$XD_OUT/stopped-1.png" "$XD_OUT/stopped-2.png" null: 2>&1 || true)
[ "${held%% *}" = 0 ] || xd_fail "the preview still moves after Stop ($held pixels)"

# File > "Save as", the third item of the first menu.
xd_focus
xd_click_menu 1
xd_key Down Down Down Return
xd_answer_dialog copy.spr
xd_wait_file "$XD_WORK/copy.spr"
cmp -s "$f" "$XD_WORK/copy.spr" || xd_fail "Save as after playing wrote another file"
