# What the slide-properties journeys share, sourced after journey_steps.sh:
# the program started on four photographs, the first slide's properties
# opened with a double click, and input and pictures at places of that
# dialog (its corner at sx, sy; its size sw x sh). Pictures go to $out.

shots=0
# A picture of the properties dialog (or the screen when it is not up).
shot() {
  shots=$((shots + 1))
  local name
  name="$out/$(printf %02d $shots)-$1.png"
  if [ -n "${sx:-}" ]; then
    ffmpeg -loglevel error -y -f x11grab -video_size "${sw}x${sh}" -i "$DISPLAY+$sx,$sy" \
      -frames:v 1 "$name"
  else
    ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$name"
  fi
}
key() {
  sleep 0.3
  xdotool key --clearmodifiers "$@"
}
# Clicks at x, y of the dialog.
at() {
  xdotool mousemove $((sx + $1)) $((sy + $2))
  sleep 0.2
  xdotool click 1
  sleep 0.8
}
# Drags with the button held from the first point of the dialog through the others.
drag() {
  xdotool mousemove $((sx + $1)) $((sy + $2)) mousedown 1
  shift 2
  while [ $# -ge 2 ]; do
    sleep 0.12
    xdotool mousemove $((sx + $1)) $((sy + $2))
    shift 2
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.6
}
# A digest of a w x h rectangle at x, y of the dialog: what it shows.
look() {
  ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$((sx + $1)),$((sy + $2))" \
    -frames:v 1 -f rawvideo - | md5sum | cut -c1-12
}
# The slide preview at the dialog's top.
preview() { look 192 8 360 268; }
# Replaces the text of the field at x, y of the dialog and leaves it with Tab.
type_into() {
  xdotool mousemove $((sx + $1)) $((sy + $2))
  sleep 0.2
  xdotool click --repeat 3 --delay 80 1
  sleep 0.3
  xdotool type --delay 30 -- "$3"
  key Tab
  sleep 0.6
}

# Program $tool on four test-card photographs in folder $1, the first
# slide's properties opened: sets fx, fy (the main window) and sx, sy, sw,
# sh. Fails (after its step line) when a window does not come.
open_first_slide() {
  local photos=$1 frame sheet i
  mkdir -p "$photos"
  for i in 1 2 3 4; do
    ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=640x480:rate=1:duration=1" \
      -vf "hue=h=$((i * 70))" -frames:v 1 "$photos/photo$i.jpg"
  done
  ls "$photos"/*.jpg >"$work/list.txt"
  "$tool" -import "$work/list.txt" >"$out/program.log" 2>&1 &
  pid=$!
  frame=$(window "Untitled" 20) || { step "the program starts" "no main window: $(windows)"; return 1; }
  place "$frame"
  fx=$wx fy=$wy
  sleep 2
  shot album
  step "the program starts with four photographs in the album"
  # The first slide's thumbnail, at the album page's top left.
  xdotool mousemove $((fx + 255)) $((fy + 104))
  sleep 0.3
  xdotool click --repeat 2 --delay 120 1
  sheet=$(window "Slide Properties" 10) || {
    step "a double click opens the slide's properties" "no dialog: $(windows)"
    return 1
  }
  place "$sheet"
  sx=$wx sy=$wy sw=$ww sh=$wh
  sleep 1
}
# OK, then File Save to $1 with the keys; fails when nothing is written.
close_and_save() {
  at 692 583
  sx= sy=
  window "Slide Properties" 1 >/dev/null && step "OK closes the dialog" "the dialog is still up"
  xdotool mousemove $((fx + 700)) $((fy + 300))
  key ctrl+s
  window "Save" 10 >/dev/null || { step "the project is saved" "no save dialog: $(windows)"; return 1; }
  sleep 0.5
  key ctrl+a
  xdotool type --delay 30 "$1"
  key Return
  for _ in $(seq 50); do [ -s "$1" ] && break; sleep 0.2; done
  sleep 0.5
  [ -s "$1" ] || { step "the project is saved" "nothing was written to $1"; return 1; }
}
