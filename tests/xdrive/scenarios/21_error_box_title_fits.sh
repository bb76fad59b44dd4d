# The error box of a short message shows its whole title: under a window manager, the title's
# text in the box's title bar is as wide as the same title on the main window at start-up.
[ -n "${XD_WM:-}" ] || exit 0  # only a window manager draws titles

# Columns of light text in the title bar above the client area of window WIN, between its
# icon and its buttons: "FIRST LAST".
title_ink() {
  local x y w top
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
  import -window root "$XD_OUT/title.png"
  convert "$XD_OUT/title.png" -crop "$((w - 90))x$((top - 4))+$((x + 30))+$((y - top + 2))" +repage \
    -colorspace gray -threshold 97% -scale "$((w - 90))x1!" -threshold 0 txt:- |
    awk -F'[,:]' '/^[0-9]/ { if ($0 ~ /#FFFFFF|white/) { if (first == "") first = $1; last = $1 } }
      END { print first, last }'
}

# The error box: a window of the same title as the main window at start-up, but another.
box_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$XD_PID" --name '^Fenwo v1\.1$' 2>/dev/null); do
    [ "$id" != "$XD_WIN" ] && [ "$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')" -gt 50 ] &&
      echo "$id" && return 0
  done
  return 1
}

xd_start
read -r first last < <(title_ink "$XD_WIN")
main_width=$((last - first))
xd_key ctrl+o
xd_answer_dialog missing.spr
xd_wait "the error box" box_window
box=$(box_window)
xd_settle 0.5
xd_shot box
read -r first last < <(title_ink "$box")
xd_log "title ink: $main_width pixels on the main window, $((last - first)) on the box"
[ $((last - first)) -ge $((main_width - 2)) ] || xd_fail "the box's title is cut: $((last - first)) of $main_width pixels"
xd_key Return
