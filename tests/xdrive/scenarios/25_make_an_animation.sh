# A new animation made in the window: a collection of 8 directions and 4 frames, two images
# pasted into it from another collection with Ctrl+C and Ctrl+V, a frame inserted from the
# list's context menu and one moved with Alt+Up, a sequence that plays them in the preview
# window, and Save; the saved file holds what was made, and Undo back to the start saves the
# bytes the file had.
xd_start
cp "$XD_WORK/dance.spr" "$XD_WORK/before.spr"
xd_open dance.spr
f=$XD_WORK/dance.spr

# Right-clicks row N of a list and picks item M (from 1) of its context menu.
context_item() {
  local l t w h
  read -r l t w h <<<"${XD_PLACES[$1]}"
  xd_click_at $((l + 20)) $((t + 2 + $2 * XD_ROW_HEIGHT + XD_ROW_HEIGHT / 2)) 3
  xd_settle 0.3
  local i
  for ((i = 0; i < $3; i++)); do xd_key Down; done
  xd_key Return
}

xd_click_row ListBox3 0
# Collection is the eighth caption; "Add collection, 8 directions" its fourth item.
xd_click_menu 8
xd_key Down Down Down Down Return
xd_shot added
# Three frames after the first, from the context menu of the collection's frames.
for row in 0 1 2; do context_item ListBox4 "$row" 2; done
xd_shot four-frames

# Frames 0 and 4 of the dancer, pasted into frames 0 and 1 of the new collection, direction 0.
paste_from() {
  xd_click_row ListBox3 0
  xd_click_row ListBox4 "$1"
  xd_click_row ListBox5 0
  xd_key ctrl+c
  xd_click_row ListBox3 1
  xd_click_row ListBox4 "$2"
  xd_click_row ListBox5 0
  xd_key ctrl+v
}
paste_from 0 0
paste_from 4 1
xd_shot pasted
# An empty frame before frame 1, then the pasted frame (now 2) moved back up with Alt+Up.
context_item ListBox4 1 1
xd_click_row ListBox4 2
xd_key alt+Up
xd_shot moved

# A sequence on collection 1 showing frames 0 and 1, 150 each.
xd_click Button1
xd_click_row ListBox1 1
xd_retype Edit11 1
xd_key Tab
xd_click Button3
xd_click Button3
xd_click_row ListBox2 1
xd_retype Edit8 1
xd_key Tab
for row in 0 1; do
  xd_click_row ListBox2 "$row"
  xd_retype Edit9 150
  xd_key Tab
done
xd_shot sequence

# View > "Preview window" plays it: of looks 100 ms apart over 600 ms, some differ (two
# frames of 150 ms each).
xd_click_row ListBox1 1
xd_click_menu 7
xd_key Down Return
xd_wait_window '^Fenwo preview$'
preview=$(xd_find_window '^Fenwo preview$')
xd_settle 0.5
xdotool mousemove --window "$preview" 30 20 click 1
xd_settle 0.2
import -window "$preview" "$XD_OUT/playing-0.png"
played=no
for look in 1 2 3 4 5 6; do
  sleep 0.1
  import -window "$preview" "$XD_OUT/playing-$look.png"
  changed=$(compare -metric AE "$XD_OUT/playing-0.png" "$XD_OUT/playing-$look.png" null: 2>&1 || true)
  if [ "${changed%% *}" != 0 ]; then
    played=yes
    break
  fi
done
xd_shot playing
[ "$played" = yes ] || xd_fail "the new sequence does not play"
xdotool mousemove --window "$preview" 30 20 click 1
xd_settle 0.3

xd_focus
xd_save_and_wait "$f"
xd_expect_info "$f" '.collections[1]|[.frame_count,.direction_count]|join(",")' 5,8
# The pasted images show what the dancer's frames 0 and 4 show; frame 2 is the empty one.
same_picture() {
  "$XD_CLI" export-png "$f" $1 "$XD_OUT/a.png"
  "$XD_CLI" export-png "$f" $2 "$XD_OUT/b.png"
  cmp -s "$XD_OUT/a.png" "$XD_OUT/b.png" || xd_fail "image $1 does not show what image $2 shows"
}
same_picture "1 0 0" "0 0 0"
same_picture "1 1 0" "0 4 0"
xd_expect_info "$f" '.collections[1].images[16].data_size' 0
xd_expect_info "$f" '.sequences[1]|[.collection_index,(.frames|map("\(.image)/\(.step)")|join(" "))]|join(",")' \
  "1,0/150 1/150"

# Undo to the start: the document saves as the file was.
for _ in $(seq 1 30); do xd_key ctrl+z; done
xd_shot undone
xd_save_and_wait "$f"
cmp -s "$f" "$XD_WORK/before.spr" || xd_fail "Undo to the start saved other bytes"
