# The pictures of the README (docs/editor.png and docs/preview-window.png): the editor with
# showcase.spr open and an image selected, and the preview window beside it. Taken under the
# window manager only; each must show the sprite's own colours. scripts/screenshots copies
# them into docs/.
[ -n "${XD_WM:-}" ] || exit 0
xd_start
xd_open showcase.spr
xd_click_row ListBox1 0
xd_click_row ListBox2 2
xd_click_row ListBox3 0
xd_click_row ListBox4 2
xd_click_row ListBox5 0
xd_settle 0.5
import -window "$XD_WIN" "$XD_OUT/editor.png"

# View is the seventh caption; "Preview window" its one item.
xd_click_menu 7
xd_key Down Return
xd_wait_window '^Fenwo preview$'
preview=$(xd_find_window '^Fenwo preview$')
xd_settle 0.5
# "Fit", the fourth button of the top row, zooms the image to fill the view.
xdotool mousemove --window "$preview" 205 20 click 1
xd_settle 0.8
import -window "$preview" "$XD_OUT/preview-window.png"

# The disc's lightest ring (entry 64 of palette 0, #FCC080; opaque, so shown as it is)
# and its darkest (entry 8, #541814) are in both pictures.
for picture in editor preview-window; do
  for colour in '#FCC080' '#541814'; do
    count=$(convert "$XD_OUT/$picture.png" -alpha off -fill black +opaque "$colour" \
      -fill white -opaque "$colour" -format '%[fx:round(mean*w*h)]' info:)
    xd_log "$picture: $count pixels of $colour"
    [ "$count" -gt 0 ] || xd_fail "$picture.png shows no pixel of $colour"
  done
done
