# Undo with real keys: Ctrl+Z in a field takes back only the typing it holds; after Tab has
# committed it, Ctrl+Z takes back the change to the document. After Save the Edit menu
# shows the document at its clean point, and after one more edit it does not.

# The ink width of the Edit menu's last line (the clean point), the menu opened by a click
# on its caption and closed again. Rows of ink a row or two apart are one line: a small face
# may leave a descender apart from its letters.
clean_item_width() {
  xd_click_menu 6
  local popup="" id pic=$XD_OUT/menu.png w h top bottom
  for id in $(xdotool search --all --onlyvisible --pid "$XD_PID" '' 2>/dev/null); do
    [ "$id" = "$XD_WIN" ] && continue
    xdotool getwindowgeometry "$id" | grep -q 'Geometry: [0-9]\{2,3\}x[0-9]\{2,3\}$' && popup=$id
  done
  [ -n "$popup" ] || xd_fail "the Edit menu did not open"
  import -window "$popup" "$pic.png"
  convert "$pic.png" -shave 4x4 +repage "$pic"
  read -r w h < <(identify -format '%w %h\n' "$pic")
  read -r top bottom < <(convert "$pic" -colorspace gray -negate -threshold 15% \
    -scale "1x$h!" -threshold 0 txt:- |
    awk -F'[,:]' '/^0,/ { if ($0 ~ /FFFFFF|white/) {
        if (bottom == "" || $2 - bottom > 2) top = $2
        bottom = $2 } }
      END { print top, bottom }')
  convert "$pic" -crop "${w}x$((bottom - top + 1))+0+$top" +repage -colorspace gray -negate \
    -threshold 15% -trim -format '%w' info:
  xd_key Escape
}

xd_start
xd_open two.spr
f=$XD_WORK/two.spr
xd_click Button1  # a change to the document: a fifth sequence
xd_click_row ListBox1 0
xd_click Edit10
xd_key End
xd_type ogre
xd_key ctrl+z  # the typing only: the fifth sequence stays
xd_type X
xd_key Tab
xd_save_and_wait "$f"
xd_expect_info "$f" '[.sequences[].name] | join(",")' 'walkX,run,<new_sequence>,wide,<new_sequence>'
saved=$(clean_item_width)

xd_key ctrl+z  # the keyboard is in the next field, which holds no typing: the rename
xd_save_and_wait "$f"
xd_expect_info "$f" '[.sequences[].name] | join(",")' 'walk,run,<new_sequence>,wide,<new_sequence>'

xd_click Button1
edited=$(clean_item_width)
xd_shot edited
# "No unsaved changes" is wider than "Unsaved changes".
[ "$saved" -gt "$edited" ] || xd_fail "the Edit menu shows $saved then $edited pixels of clean point"
