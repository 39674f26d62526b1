#!/usr/bin/env bash
# The main window driven with the real mouse and keys: twenty photographs
# from a folder come in through the start-up import list, two are reordered
# by drag, the album is renamed in the project tree, the project is saved
# and the program quits; started again with the project, it shows it as it
# was. A picture of the screen after each step goes into <folder>/step<n>.png
# and the window titles into <folder>.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" tools/mainwindow_journey.sh build/bin/Pxvn <folder>
set -u
tool=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings, recent files and caches of this run only.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$work/photos"
: >"$out.log"
for i in $(seq -w 1 20); do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=1:duration=1" \
    -vf "hue=h=$((10#$i * 18))" -frames:v 1 "$work/photos/photo$i.jpg"
done
ls "$work"/photos/*.jpg >"$work/list.txt"
project=$work/trip.jqz
n=0
shot() {
  sleep 0.8
  n=$((n + 1))
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$out/step$n.png"
}
title() {
  for w in $(xdotool search --onlyvisible --name "Pixvane" 2>/dev/null); do
    echo "$1: $(xdotool getwindowname "$w")" >>"$out.log"
  done
}
# Positions inside the frame, from its top left corner.
frame_at() {
  local id
  id=$(xdotool search --onlyvisible --name " - Pixvane" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  fx=$X
  fy=$Y
}
at() { xdotool mousemove $((fx + $1)) $((fy + $2)); }
start() {
  "$tool" "$@" >>"$out.log" 2>&1 &
  pid=$!
  sleep 5
  frame_at
}

start -import "$work/list.txt"
[ -e "$work/list.txt" ] && echo "the import list was not deleted" >>"$out.log"
shot                                            # twenty photographs
at 256 108; xdotool mousedown 1                 # the first one dragged
for x in 280 320 380 440 500 520; do at $x 114; sleep 0.15; done
sleep 0.4; xdotool mouseup 1
shot                                            # now third
at 9 45; xdotool click 1                        # the group opened
sleep 0.6; at 92 63; xdotool click 1            # its album
sleep 0.6; at 112 796; xdotool click 1          # the rename button
sleep 0.8; xdotool key --clearmodifiers ctrl+a; xdotool type --delay 60 "Holiday"
xdotool key Return
shot                                            # the album is "Holiday"
title edited
at 760 564; xdotool key --clearmodifiers ctrl+s # Save: the file dialog
sleep 1.5; shot
xdotool mousemove 950 500; xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 "$project"; xdotool key Return
sleep 1.5; title saved
[ -s "$project" ] || echo "the project was not saved" >>"$out.log"
frame_at; at 760 564; xdotool key --clearmodifiers alt+f
shot                                            # the File menu
at 50 228; xdotool click 1                      # Exit
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && { echo "the program did not quit" >>"$out.log"; kill $pid; }

start "$project"
at 9 45; xdotool click 1                        # the group opened again
shot                                            # as it was saved
title reopened
kill $pid
wait $pid 2>/dev/null
if [ -n "${PIXVANE_TEST_KEEP:-}" ]; then
  mkdir -p "$PIXVANE_TEST_KEEP/MainWindowJourney"
  cp "$out"/step*.png "$out.log" "$PIXVANE_TEST_KEEP/MainWindowJourney/"
fi
cat "$out.log" | grep -v "^ALSA\|^QStandardPaths\|Jack"
