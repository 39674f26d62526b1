#!/usr/bin/env bash
# Drives dialog_shots --startup-journey with the real mouse and keys and
# writes a picture of the screen at each step into <folder>, with what the
# windows answered in <folder>.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" tools/startup_journey.sh build/bin/dialog_shots <folder>
set -u
source "$(dirname "$0")/screen_journey.sh" --startup-journey "$1" "$2"
sleep 1.2
shot                                  # the splash, centred
# Dragged by a point of its picture; it closes itself after three seconds.
xdotool mousemove 640 480 mousedown 1 mousemove 600 420 mousemove 560 380 mouseup 1
shot                                  # moved up and left
sleep 2.5
shot                                  # the tip of the day
key alt+n; shot                       # the next tip
key Tab; key Tab; key Down; shot      # to the start-up choice: do not show
key Escape                            # closed: the choice is stored
sleep 1
shot                                  # the About box
key Return                            # OK
finish
