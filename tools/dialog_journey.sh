#!/usr/bin/env bash
# Drives the dialogs of control_shots --journey with real keys and writes a
# picture of the screen at each step, with the keys and what the dialogs
# answered in <folder>.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" tools/dialog_journey.sh build/bin/control_shots <folder>
# (QT_QPA_PLATFORM unset; QT_SCALE_FACTOR=2 for the doubled size).
set -u
tool=$1
out=$2
mkdir -p "$out"
"$tool" --journey "$out" >"$out.log" 2>&1 &
pid=$!
key() {
  sleep 0.6
  xdotool key --clearmodifiers "$@"
}
shot() {  # F12: the tool grabs the screen
  sleep 0.6
  xdotool key F12
  sleep 0.5
}
sleep 2.5
shot                              # the dialog over its owner, the title selected
key Tab; shot                     # the check box has the focus
key alt+k; shot                   # its mnemonic checks it
key Tab; key Right; shot          # into the radio group; the arrow checks the other one
key shift+Tab; key shift+Tab; shot  # back out of the group to the title
key alt+a; sleep 1; shot          # Apply asks in a message box owned by the dialog
key Tab; shot                     # No has the focus
key Return                        # No
sleep 1
key alt+a; sleep 1
key n                             # a plain letter on a button is a mnemonic: No
sleep 1
key Tab Tab Tab Tab; shot         # round the tab stops to the check box
key Escape                        # Cancel
sleep 1.5
xdotool type --delay 80 "Winter"; shot  # the second run: a title typed over the old
key Return                        # OK
sleep 1.5; shot                   # the owner's message box
key Escape                        # Cancel
wait $pid
