# Texts of the fixed layout are drawn whole: a five-digit collection index shows as wide as
# the same number in the wider Step field, and "<new_sequence> / 49" ends in its digits, not
# in an ellipsis.
xd_start
xd_open two.spr
xd_click_row ListBox1 3
xd_click_row ListBox2 0
xd_window_shot
# Inside the frames of Collection index (33 wide) and Step (73 wide).
index=$(xd_ink_runs 98 202 29 13 | sed -n '1p;$p' | tr '\n' ' ')
step=$(xd_ink_runs 194 202 69 13 | sed -n '1p;$p' | tr '\n' ' ')
read -r i0 _ _ i1 <<<"$index"
read -r s0 _ _ s1 <<<"$step"
xd_log "65535 in Collection index: $index; in Step: $step"
[ -n "$i0" ] && [ $((i1 - i0)) -ge $((s1 - s0)) ] || xd_fail "Collection index shows 65535 cut ($index against $step)"
# Row 2 of the sequence list, inside its frame.
last=$(xd_ink_runs 10 253 117 11 2 | tail -1)
read -r r0 r1 <<<"$last"
rows=$(xd_ink_rows $((10 + r0)) 253 $((r1 - r0 + 1)) 11)
read -r top bottom <<<"$rows"
xd_log "last glyphs of the row: columns $last, rows $rows"
[ -n "$top" ] && [ $((bottom - top)) -ge 4 ] || xd_fail "the row <new_sequence> / 49 ends in an ellipsis"
