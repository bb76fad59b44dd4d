# The window tells the desktop who it is: its class without the version, and its icon.
xd_start
class=$(xprop -id "$XD_WIN" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "fenwo", "Fenwo"' ] || xd_fail "the window class is $class"
icons=$(xprop -id "$XD_WIN" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
for size in 16 32 48; do
  [[ $icons == *"Icon ($size x $size)"* ]] || xd_fail "no $size x $size icon among: $icons"
done
xd_expect_title() { xd_title_is "$1" || xd_fail "the caption is '$(xd_title)'"; }
xd_expect_title 'Fenwo v1.1'
