# The preview window fits beside the main window on this 1280-pixel-wide screen once the main
# window stands at its left edge, and can be made smaller than its choices' widest line.
xd_start
xd_open dance.spr
xdotool windowmove --sync "$XD_WIN" 0 0
xd_settle 0.5
xd_key alt+v
xd_key Return  # "Preview window", the View menu's one item
xd_wait_window '^Fenwo preview$'
preview=$(xd_find_window '^Fenwo preview$')
xd_settle 0.5
xd_shot beside
eval "$(xdotool getwindowgeometry --shell "$XD_WIN" | sed 's/^/main_/')"
eval "$(xdotool getwindowgeometry --shell "$preview" | sed 's/^/preview_/')"
xd_log "main window at $main_X,$main_Y ${main_WIDTH}x$main_HEIGHT;" \
  "preview at $preview_X,$preview_Y ${preview_WIDTH}x$preview_HEIGHT"
[ "$preview_X" -ge $((main_X + main_WIDTH)) ] || xd_fail "the preview window covers the main window"
[ $((preview_X + preview_WIDTH)) -le 1280 ] || xd_fail "the preview window runs off the screen"

xdotool windowsize --sync "$preview" 360 300
xd_settle 0.5
xd_shot small
size=$(xdotool getwindowgeometry "$preview" | sed -n 's/.*Geometry: //p')
[ "$size" = 360x300 ] || xd_fail "the preview window is $size when made 360x300"
