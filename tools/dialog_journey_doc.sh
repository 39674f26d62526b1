#!/usr/bin/env bash
# Drives dialog_shots --journey with real keys and writes a picture of the
# screen at each step into <folder>, with what the dialogs answered in
# <folder>.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" tools/dialog_journey_doc.sh build/bin/dialog_shots <folder>
set -u
source "$(dirname "$0")/screen_journey.sh" --journey "$1" "$2"
sleep 2.5
shot                      # the question, Yes focused
key Tab; key Tab; shot    # round to the check box
key space; shot           # ticked
key alt+n                 # answered no: silenced as no
sleep 2.5
shot                      # the second ask showed nothing: the search stands
key Down; key Down; key Down; shot   # down the tree: the path field follows
key Escape                # Cancel
finish
