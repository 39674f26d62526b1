#!/usr/bin/env bash
# The strip of side bars with the real mouse and keys: in the import bar the
# user browses to a folder of forty photographs, takes ten of them into the
# album by dragging them from the browser onto the album page, goes through
# all five bars by their buttons, collapses the strip and brings it back,
# and saves the project, which then holds exactly those ten photographs.
# One line per step; the exit status is non-zero when a step failed.
# Pictures of the screen go to <folder>/, the program's output to
# <folder>/program.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" tools/bars_journey.sh build/bin/Pxvn <folder>
set -u
tool=$(realpath "$1")
out=$(realpath -m "$2")
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$(realpath "$0")")/journey_steps.sh"
finish() {
  if [ -n "${PIXVANE_TEST_KEEP:-}" ]; then
    mkdir -p "$PIXVANE_TEST_KEEP/bars_journey"
    cp "$out"/*.png "$out"/program.log "$PIXVANE_TEST_KEEP/bars_journey/" 2>/dev/null
  fi
  echo "bars journey: $steps steps, $failed failed, $((SECONDS - begin)) s"
  [ "$failed" -eq 0 ]
  exit
}
for t in xdotool ffmpeg; do
  command -v "$t" >/dev/null || { echo "bars journey: $t not found"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "bars journey: no DISPLAY"; exit 1; }

private_home "$work"
export PIXVANE_SOUND=silent
photos=$HOME/Pictures/Trip
mkdir -p "$photos"

shots=0
shot() {
  shots=$((shots + 1))
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 \
    "$out/$(printf %02d $shots)-$1.png"
}
key() {
  sleep 0.3
  xdotool key --clearmodifiers "$@"
}
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.5
}
# A digest of a w x h rectangle at x, y of the screen: what it shows.
look() {
  ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 \
    -f rawvideo - | md5sum | cut -c1-12
}

for i in $(seq -w 1 40); do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=1:duration=1" \
    -vf "hue=h=$((10#$i * 9))" -frames:v 1 "$photos/photo$i.jpg"
done
"$tool" >"$out/program.log" 2>&1 &
pid=$!
frame=$(window "Untitled - Pixvane" 20) || { step "the program starts" "no main window: $(windows)"; finish; }
place "$frame"
fx=$wx fy=$wy fw=$ww fh=$wh
# The strip: 270 pixels under the pages, its five bar buttons centred in a
# row 10 pixels down, the collapse button under the first of them, the bar
# below in its frame.
strip=$((fy + fh - 270))
tab_y=$((strip + 22)) toggle_x=$((fx + 40)) toggle_y=$((strip + 35))
tab_x() { echo $((fx + fw / 2 - 260 + 52 + 104 * $1)); }
# The browser's list: its first row, right of the folder tree.
row_x=$((fx + 215)) row1_y=$((strip + 112))
sleep 1
shot import-bar
step "the program starts with the import bar under the album page"

# Pictures: the first folder of the home folder the browser lists. Trip is
# its only folder: the list's first row; a double click opens it.
xdotool mousemove "$row_x" "$row1_y"
sleep 0.3
xdotool click --repeat 2 --delay 120 1
sleep 1.5
shot trip-folder
before=$(look $((fx + 220)) $((fy + 60)) 600 120)
# Ten photographs: the first row, then Shift+Down nine times, dragged up
# onto the album page.
click "$row_x" "$row1_y"
for _ in $(seq 9); do key shift+Down; done
sleep 0.3
xdotool mousemove "$row_x" "$row1_y" mousedown 1
for p in "$row_x $((row1_y - 20))" "$((row_x + 40)) $((row1_y - 80))" \
  "$((fx + 500)) $((fy + 300))" "$((fx + 700)) $((fy + 250))" "$((fx + 800)) $((fy + 240))"; do
  xdotool mousemove $p
  sleep 0.15
done
sleep 0.4
xdotool mouseup 1
sleep 2
shot ten-dragged
after=$(look $((fx + 220)) $((fy + 60)) 600 120)
problem=
[ "$before" != "$after" ] || problem="the album page shows no new slides"
step "ten photographs dragged from the browser into the album" "$problem"

# Every bar by its button, and back to the import bar: each shows a strip
# of its own.
declare -A seen
problem=
for n in 1 2 3 4 0; do
  click "$(tab_x $n)" "$tab_y"
  xdotool mousemove $((fx + fw / 2)) $((fy + 200))
  sleep 1
  shot "bar-$n"
  d=$(look $((fx + 10)) $((strip + 50)) $((fw - 20)) 180)
  [ -n "${seen[$d]:-}" ] && problem="bar $n looks like bar ${seen[$d]}"
  seen[$d]=$n
done
step "the five bar buttons bring up five different bars" "$problem"

# Collapse: the page grows down to the strip's buttons; and back.
page_row=$((fy + fh - 150))
open=$(look $((fx + 10)) "$page_row" $((fw - 20)) 20)
click "$toggle_x" "$toggle_y"
sleep 1
shot collapsed
shut=$(look $((fx + 10)) "$page_row" $((fw - 20)) 20)
# Collapsed, the toggle sits 197 pixels lower.
click "$toggle_x" $((toggle_y + 197))
sleep 1
shot restored
again=$(look $((fx + 10)) "$page_row" $((fw - 20)) 20)
problem=
[ "$open" != "$shut" ] || problem="collapsing changed nothing"
[ "$open" = "$again" ] || problem="${problem:+$problem; }the restored strip differs"
step "the strip collapses to its buttons and comes back" "$problem"

# Save as: the program's file dialog takes a path typed in.
project=$work/trip.jqz
xdotool mousemove $((fx + fw / 2)) $((fy + 200))
key ctrl+s
dialog=$(window "Save" 10) || { step "the project is saved" "no save dialog: $(windows)"; finish; }
sleep 0.5
key ctrl+a
xdotool type --delay 30 "$project"
key Return
for _ in $(seq 50); do [ -s "$project" ] && break; sleep 0.2; done
sleep 0.5
problem=
if [ -s "$project" ]; then
  listed=$(grep -aoc "photo[0-9][0-9]\.jpg" "$project")
  names=$(grep -ao "photo[0-9][0-9]\.jpg" "$project" | sort -u | tr '\n' ' ')
  expected=$(printf 'photo%02d.jpg ' $(seq 1 10))
  [ "$names" = "$expected" ] || problem="the project holds $names"
else
  problem="no project file"
fi
step "the saved project holds the ten photographs" "$problem"
finish
