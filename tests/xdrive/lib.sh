# Shared shell library of the real-event drive: the real fenwo in a real X server (Xvfb),
# with or without a window manager (openbox), driven by real key and mouse events (xdotool).
#
# Adding a scenario: put a file NN_name.sh in tests/xdrive/scenarios/. The runner (tests/xdrive/run)
# runs each scenario once under openbox and once on the bare server, in a fresh folder
# ($XD_WORK, the program's current folder, with the fixture files in it) and with the
# X server already up; it sources this library first. A scenario starts the program with
# xd_start, drives it with xd_click / xd_type / xd_key / xd_click_menu, waits with xd_wait_*, and
# checks what the program wrote with fenwo-cli ($XD_CLI). Any failure calls xd_fail, which
# keeps screenshots beside the scenario's output; the program is ended however the
# scenario ends. Form coordinates are those of the form description (xd_place names them).

set -euo pipefail

XD_FENWO=${XD_FENWO:?the fenwo binary}
XD_CLI=${XD_CLI:?the fenwo-cli binary}
XD_WORK=${XD_WORK:?the scenario folder}
XD_OUT=${XD_OUT:-$XD_WORK}
XD_PID=""
XD_WIN=""
XD_MENU_HEIGHT=0
XD_SHOTS=0

# Client-area places (left top width height) of the window's controls.
declare -A XD_PLACES=(
  [Edit1]="48 16 25 17" [Edit2]="112 16 25 17" [Edit3]="176 16 25 17"
  [Edit10]="40 176 89 17" [Edit11]="96 200 33 17" [ListBox1]="8 224 121 233"
  [Button1]="8 464 25 17" [Button2]="40 464 25 17"
  [Edit8]="144 200 41 17" [Edit9]="192 200 73 17" [ListBox2]="144 224 121 225"
  [Button3]="144 456 57 17" [Button4]="208 456 57 17"
  [Edit12]="328 176 89 17" [ListBox3]="296 200 121 281" [ListBox4]="432 208 121 265"
  [Edit15]="600 232 25 17" [Edit16]="664 232 25 17" [Edit17]="600 256 25 17"
  [Edit18]="664 256 25 17" [Edit20]="600 280 25 17" [Edit21]="664 280 25 17"
  [ListBox5]="568 304 121 161" [Image1]="488 0 225 153"
)
XD_ROW_HEIGHT=13

xd_log() { echo "  [$(date +%T.%N | cut -c1-12)] $*"; }

# Saves a screenshot of the whole screen (popups and boxes included) as NAME.png.
xd_shot() {
  XD_SHOTS=$((XD_SHOTS + 1))
  timeout 20 import -window root "$XD_OUT/$(printf '%02d' "$XD_SHOTS")-$1.png" 2>/dev/null || true
}

xd_fail() {
  echo "FAIL: $*" >&2
  xd_shot failed
  # A window that went away may never answer: the picture is given up rather than waited on.
  [ -n "$XD_WIN" ] && timeout 20 import -window "$XD_WIN" "$XD_OUT/failed-window.png" 2>/dev/null || true
  exit 1
}

xd_stop() {
  if [ -n "$XD_PID" ] && kill -0 "$XD_PID" 2>/dev/null; then
    kill "$XD_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$XD_PID" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$XD_PID" 2>/dev/null || true
  fi
  XD_PID=""
}
trap xd_stop EXIT

# Polls CMD... every 50 ms for up to XD_TIMEOUT seconds (default 8); fails with WHAT.
xd_wait() {
  local what=$1
  shift
  local tries=$((${XD_TIMEOUT:-8} * 20))
  for _ in $(seq "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  xd_fail "timed out waiting for $what"
}

# A visible top-level window of the program whose title matches REGEX, printed.
xd_find_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$XD_PID" --name "$1" 2>/dev/null); do
    echo "$id"
    return 0
  done
  return 1
}

xd_title() { xdotool getwindowname "$XD_WIN"; }
xd_title_is() { [ "$(xd_title)" = "$1" ]; }
xd_wait_title() { xd_wait "the caption \"$1\"" xd_title_is "$1"; }
xd_wait_file() { xd_wait "the file $1" test -s "$1"; }
# Waits for a box or dialog titled REGEX, and for it to go.
xd_wait_window() { xd_wait "a window titled $1" xd_find_window "$1"; }
xd_wait_no_window() { xd_wait "no window titled $1" eval "! xd_find_window '$1'"; }

# Gives the program a moment to handle what was sent (events are not echoed back).
xd_settle() { sleep "${1:-0.3}"; }

main_window() {
  local id size
  for id in $(xdotool search --all --onlyvisible --pid "$XD_PID" --name '^Fenwo' 2>/dev/null); do
    size=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    if [ "$size" = 717 ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Starts the program in $XD_WORK (with ARGS, if any) and waits for its main window, which gets
# the keyboard.
xd_start() {
  (cd "$XD_WORK" && exec env QT_QPA_PLATFORM=xcb "$XD_FENWO" "$@" >>"$XD_OUT/fenwo.log" 2>&1) &
  XD_PID=$!
  xd_wait "the main window" main_window
  XD_WIN=$(main_window)
  local height
  height=$(xdotool getwindowgeometry "$XD_WIN" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  XD_MENU_HEIGHT=$((height - 512))
  xd_focus
}

xd_has_focus() { [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$XD_WIN" ]; }
xd_focus() {
  if [ -n "${XD_WM:-}" ]; then xdotool windowactivate "$XD_WIN" 2>/dev/null || true; fi
  xdotool windowfocus --sync "$XD_WIN"
  xd_settle 0.2
}

# Clicks at client-area coordinates X Y (button 1 unless given).
xd_click_at() {
  xdotool mousemove --window "$XD_WIN" "$1" $(($2 + XD_MENU_HEIGHT)) click "${3:-1}"
  xd_settle
}
# Clicks the middle of a control named in XD_PLACES.
xd_click() {
  local l t w h
  read -r l t w h <<<"${XD_PLACES[$1]}"
  xd_click_at $((l + w / 2)) $((t + h / 2)) "${2:-1}"
}
# Clicks row N (from 0) of a list.
xd_click_row() {
  local l t w h
  read -r l t w h <<<"${XD_PLACES[$1]}"
  xd_click_at $((l + 20)) $((t + 2 + $2 * XD_ROW_HEIGHT + XD_ROW_HEIGHT / 2))
}
# Clicks into an edit and replaces its text by TEXT (nothing else is sent).
xd_retype() {
  xd_click "$1"
  xdotool key End shift+Home BackSpace
  xd_type "$2"
}
xd_type() {
  # Characters beyond the keymap are typed by remapping a key: slower, so none is lost.
  local delay=30
  LC_ALL=C.UTF-8 bash -c '[[ $1 == *[^[:ascii:]]* ]]' _ "$1" && delay=150
  xdotool type --delay "$delay" -- "$1"
  xd_settle 0.2
}
xd_key() {
  xdotool key --delay 60 "$@"
  xd_settle
}
# Answers a file dialog: waits for it, types the name, presses Return, waits for it to go.
xd_answer_dialog() {
  xd_wait_window '^(Open|Save|Find)'
  xd_settle 0.3
  xd_type "$1"
  xd_key Return
  xd_wait "the dialog to close" eval "! xd_find_window '^(Open|Save|Find)'"
}

# Opens FILE (a name in $XD_WORK) with Ctrl+O and waits for the caption.
xd_open() {
  xd_key ctrl+o
  xd_answer_dialog "$1"
  xd_wait_title "Fenwo ($XD_WORK/$1)"
}

# Presses Ctrl+S and waits for FILE to be written anew.
xd_save_and_wait() {
  local before
  before=$(stat -c %Y.%s "$1" 2>/dev/null || echo none)
  touch -d '2000-01-01' "$1"
  xd_key ctrl+s
  xd_wait "Save to write $1" eval "[ \"\$(stat -c %Y \"$1\")\" != 946684800 ]"
}

# A value of the saved file, by a jq filter on `fenwo-cli info --json`.
xd_info() { "$XD_CLI" info --json "$1" | jq -r "$2"; }
xd_expect_info() {
  local got
  got=$(xd_info "$1" "$2")
  [ "$got" = "$3" ] || xd_fail "$2 of $1 is '$got', expected '$3'"
}

# Takes a picture of the main window alone into $XD_OUT/window.png (client coordinates are
# then those of the picture, below the menu bar).
xd_window_shot() { timeout 20 import -window "$XD_WIN" "$XD_OUT/window.png"; }

# Columns with ink (text darker than its background) in the client-area rectangle X Y W H of
# the last window shot: one line "FIRST LAST" per run of inked columns, left to right, runs
# closer than GAP (default 4) pixels merged.
xd_ink_runs() {
  convert "$XD_OUT/window.png" -crop "$3x$4+$1+$(($2 + XD_MENU_HEIGHT))" +repage \
    -colorspace gray -negate -threshold 45% -scale "$3x1!" -threshold 0 txt:- |
    awk -F'[,:]' -v gap="${5:-4}" '
      /^[0-9]/ { if ($0 ~ /#FFFFFF|white/) { if (first == "" || $1 - last > gap) { if (first != "") print first, last; first = $1 } last = $1 } }
      END { if (first != "") print first, last }'
}
# The rows with ink in the column range X W of the rectangle's row band: "TOP BOTTOM".
xd_ink_rows() {
  convert "$XD_OUT/window.png" -crop "$3x$4+$1+$(($2 + XD_MENU_HEIGHT))" +repage \
    -colorspace gray -negate -threshold 45% -scale "1x$4!" -threshold 0 txt:- |
    awk -F'[,:]' '/^0,/ { if ($0 ~ /#FFFFFF|white/) { if (top == "") top = $2; bottom = $2 } }
      END { print top, bottom }'
}

# Clicks the Nth (from 1) caption of the menu bar, found by its ink.
xd_click_menu() {
  xd_window_shot
  local first last
  read -r first last < <(
    convert "$XD_OUT/window.png" -crop "717x${XD_MENU_HEIGHT}+0+0" +repage -colorspace gray \
      -negate -threshold 45% -scale 717x1! -threshold 0 txt:- |
      awk -F'[,:]' '/^[0-9]/ { if ($0 ~ /#FFFFFF|white/) { if (first == "" || $1 - last > 6) { if (first != "") print first, last; first = $1 } last = $1 } }
        END { print first, last }' | sed -n "$1p")
  [ -n "$first" ] || xd_fail "no caption $1 on the menu bar"
  xdotool mousemove --window "$XD_WIN" $(((first + last) / 2)) $((XD_MENU_HEIGHT / 2)) click 1
  xd_settle
}
