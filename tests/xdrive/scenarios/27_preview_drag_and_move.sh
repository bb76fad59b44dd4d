# Dragging in the preview window with real mouse events: a pencil stroke dragged across the
# image, then the selection tool (M) drawn around the block and the block dragged to the
# right; after Save the exported image holds the line and the block at its new place, with
# transparent pixels where it was.
xd_start
xd_open dance.spr
f=$XD_WORK/dance.spr
"$XD_CLI" export-png "$f" 0 0 0 "$XD_WORK/before.png"
xd_click_row ListBox3 0
xd_click_row ListBox5 0
xd_click_menu 7
xd_key Down Return
xd_wait_window '^Fenwo preview$'
preview=$(xd_find_window '^Fenwo preview$')
xdotool windowsize --sync "$preview" 1000 760 || true
xdotool windowmove --sync "$preview" 260 200 || true
xd_settle 0.5
if [ -n "${XD_WM:-}" ]; then xdotool windowactivate "$preview" 2>/dev/null || true; fi
xdotool windowfocus --sync "$preview"
xd_settle 0.2
xd_key ctrl+0 ctrl+minus
xdotool mousemove --window "$preview" 2 2
xd_settle 0.3
import -window "$preview" "$XD_OUT/look.png"
# The grey picture's first and last columns and rows (more than a sixth of them grey).
span_of() {
  local w h scale field=2
  read -r w h < <(identify -format '%w %h\n' "$XD_OUT/look.png")
  scale="1x$h!"
  [ "$1" = x ] && scale="${w}x1!" && field=1
  convert "$XD_OUT/look.png" -fill black +opaque '#646464' -fill white -opaque '#646464' \
    -colorspace gray -scale "$scale" -threshold 16% txt:- |
    awk -F'[,:]' -v f="$field" '/^[0-9]/ { if ($0 ~ /#FFFFFF|white/) { if (first == "") first = $f; last = $f } }
      END { print first, last }'
}
read -r cx cr < <(span_of x)
read -r cy cb < <(span_of y)
zoom=$(((cr - cx + 1) / 96))
[ "$zoom" -ge 2 ] && [ $((zoom * 96)) -eq $((cr - cx + 1)) ] || xd_fail "no whole zoom found"
xd_log "zoom $zoom, picture at $cx,$cy"
at() { xdotool mousemove --window "$preview" $((cx + $1 * zoom + zoom / 2)) $((cy + $2 * zoom + zoom / 2)); }
# A drag from image pixel X1 Y1 to X2 Y2 through every fourth pixel of the way.
drag() {
  at "$1" "$2"
  xdotool mousedown 1
  local i steps=$((($3 - $1 + $4 - $2) / 4))
  [ "$steps" -lt 0 ] && steps=$((-steps))
  [ "$steps" -lt 1 ] && steps=1
  for i in $(seq 1 "$steps"); do
    at $(($1 + ($3 - $1) * i / steps)) $(($2 + ($4 - $2) * i / steps))
    sleep 0.02
  done
  xdotool mouseup 1
  xd_settle
}

xd_key b
drag 40 10 60 10
xd_key m
drag 4 20 27 43
drag 15 30 45 30
xdotool mousemove --window "$preview" 2 2
xd_settle
xd_shot moved

xd_focus
xd_save_and_wait "$f"
"$XD_CLI" export-png "$f" 0 0 0 "$XD_WORK/after.png"
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)],%[fx:int(255*p{$2,$3}.a)]" info:; }
block=$(pixel "$XD_WORK/before.png" 10 30)
line=$(pixel "$XD_WORK/after.png" 40 10)
[ "$line" != "$(pixel "$XD_WORK/before.png" 40 10)" ] || xd_fail "no line was drawn"
for x in 41 50 60; do
  [ "$(pixel "$XD_WORK/after.png" $x 10)" = "$line" ] || xd_fail "the dragged line misses pixel $x,10"
done
[ "$(pixel "$XD_WORK/after.png" 61 10)" != "$line" ] || xd_fail "the line goes beyond 60,10"
for p in "34 20" "57 43" "45 30"; do
  [ "$(pixel "$XD_WORK/after.png" $p)" = "$block" ] || xd_fail "the moved block misses pixel $p"
done
for p in "4 20" "27 43" "33 30" "58 30"; do
  [ "$(pixel "$XD_WORK/after.png" $p | cut -d, -f4)" = 0 ] || xd_fail "pixel $p is not transparent"
done
