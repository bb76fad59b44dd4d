# Drawing in the preview window: open, View > "Preview window", zoom in, pick index 5 from the
# swatch grid, draw a line with Shift, fill a region and undo the fill, Save. The image the
# batch tool exports then shows the line in palette entry 5 and nothing else changed.
xd_start
xd_open dance.spr
f=$XD_WORK/dance.spr
"$XD_CLI" export-png "$f" 0 0 0 "$XD_WORK/before.png"
"$XD_CLI" export-palette "$f" 0 "$XD_WORK/palette.hex"
entry5="#$(sed -n 6p "$XD_WORK/palette.hex" | tr -d '\r\n' | tr 'A-F' 'a-f')"
xd_click_row ListBox3 0
xd_click_row ListBox5 0
xd_click_menu 7
xd_key Down Return
xd_wait_window '^Fenwo preview$'
preview=$(xd_find_window '^Fenwo preview$')
xdotool windowsize --sync "$preview" 1260 900 || true
xdotool windowmove --sync "$preview" 4 60 || true
xd_settle 0.5
xd_log "preview window: $(xdotool getwindowgeometry "$preview" | tr '\n' ' ')"
if [ -n "${XD_WM:-}" ]; then xdotool windowactivate "$preview" 2>/dev/null || true; fi
xdotool windowfocus --sync "$preview"
xd_settle 0.2
# Ctrl+0 zooms to fit, then one step back out: room on every side, and a zoom from 8 on.
xd_key ctrl+0 ctrl+minus
xdotool mousemove --window "$preview" 2 2
xd_settle 0.3

shot() { import -window "$preview" "$XD_OUT/$1.png"; }
# The first and last column (x) or row (y) of a shot of the preview window in which more than
# a sixth of the pixels have one colour: large areas and long lines, never text.
span_of() {
  local w h scale field=2
  read -r w h < <(identify -format '%w %h\n' "$XD_OUT/$1.png")
  scale="1x$h!"
  [ "$3" = x ] && scale="${w}x1!" && field=1
  convert "$XD_OUT/$1.png" -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
    -scale "$scale" -threshold 16% txt:- |
    awk -F'[,:]' -v f="$field" '/^[0-9]/ { if ($0 ~ /#FFFFFF|white/) { if (first == "") first = $f; last = $f } }
      END { print first, last }'
}
shot look
# The picture stands on the grey background (the image is transparent but for its block);
# the swatch grid is drawn in dark lines.
read -r cx cr < <(span_of look '#646464' x)
read -r cy cb < <(span_of look '#646464' y)
cw=$((cr - cx + 1))
ch=$((cb - cy + 1))
# From zoom 8 on a grid line runs along the left and top edge of every pixel, the picture's
# first column and row among them.
if [ $(((cw + 1) % 96)) -eq 0 ] && [ $(((ch + 1) % 64)) -eq 0 ]; then
  cx=$((cx - 1)) cy=$((cy - 1)) cw=$((cw + 1)) ch=$((ch + 1))
fi
zoom=$((cw / 96))
[ "$zoom" -ge 8 ] && [ $((zoom * 96)) -eq "$cw" ] && [ $((zoom * 64)) -eq "$ch" ] ||
  xd_fail "the picture is ${cw}x$ch at $cx,$cy, no whole zoom from 8 of 96 x 64"
grid=$(convert "$XD_OUT/look.png" -format "%[hex:p{$((cx + 50 * zoom)),$((cy + 5 * zoom + 2))}]" info:)
[ "$grid" != 646464 ] || xd_fail "no grid between the pixels at zoom $zoom"
read -r sx sr < <(span_of look '#282828' x)
read -r sy sb < <(span_of look '#282828' y)
[ $((sr - sx)) -ge 223 ] && [ $((sb - sy)) -ge 223 ] || xd_fail "no swatch grid found at $sx,$sy"
xd_log "zoom $zoom, picture at $cx,$cy, swatches at $sx,$sy"
# The middle of image pixel X Y in the preview window.
px() { echo $((cx + $1 * zoom + zoom / 2)) $((cy + $2 * zoom + zoom / 2)); }
at() {
  local x y
  read -r x y < <(px "$1" "$2")
  xdotool mousemove --window "$preview" "$x" "$y"
}

# Index 5: the sixth swatch of the first row.
xdotool mousemove --window "$preview" $((sx + 5 * 14 + 7)) $((sy + 7)) click 1
xd_settle
# The pencil: a point, then with Shift a straight line from it.
xd_key b
at 40 10
xdotool click 1
xd_settle
at 60 10
xdotool keydown shift click 1 keyup shift
xd_settle
xdotool mousemove --window "$preview" 2 2
xd_settle
xd_shot line
shot line
read -r lx ly < <(px 50 10)
seen=$(convert "$XD_OUT/line.png" -format "%[hex:p{$lx,$ly}]" info: | tr 'A-F' 'a-f')
[ "#$seen" = "$entry5" ] || xd_fail "the line shows #$seen, not palette entry 5 ($entry5)"

# The fill on the block, then undone.
xd_key g
at 10 30
xdotool click 1
xd_settle
xdotool mousemove --window "$preview" 2 2
xd_settle
xd_shot filled
shot filled
read -r bx by < <(px 10 30)
seen=$(convert "$XD_OUT/filled.png" -format "%[hex:p{$bx,$by}]" info: | tr 'A-F' 'a-f')
[ "#$seen" = "$entry5" ] || xd_fail "the filled block shows #$seen, not palette entry 5"
xd_key ctrl+z
xd_settle 0.3
shot undone
unseen=$(convert "$XD_OUT/undone.png" -format "%[hex:p{$bx,$by}]" info: | tr 'A-F' 'a-f')
[ "#$unseen" != "$entry5" ] || xd_fail "the fill was not undone"
xd_shot undone

xd_focus
xd_save_and_wait "$f"
"$XD_CLI" export-png "$f" 0 0 0 "$XD_WORK/after.png"
convert "$XD_WORK/before.png" -fill "$entry5" -draw "line 40,10 60,10" "$XD_WORK/expected.png"
differ=$(compare -metric AE "$XD_WORK/expected.png" "$XD_WORK/after.png" null: 2>&1 || true)
[ "${differ%% *}" = 0 ] || xd_fail "the saved image differs from the expected one in $differ pixels"
