#!/usr/bin/env bash
# Drives the menu of control_shots --menu-journey with real keys and clicks;
# the tool pictures the screen as each pop-up opens and logs the commands
# chosen in <folder>.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" tools/menu_journey.sh build/bin/control_shots <folder>
set -u
tool=$1
out=$2
mkdir -p "$out"
"$tool" --menu-journey "$out" >"$out.log" 2>&1 &
pid=$!
key() {
  sleep 0.8
  xdotool key --clearmodifiers "$@"
}
sleep 2.5
xdotool mousemove 300 300  # no window manager: the keys go to the window under the pointer
bar() { grep "^bar $1 " "$out.log" | cut -d' ' -f3-; }
key alt+f; key Down; key Down; key Return            # File > Save (57603)
key alt; key Right; key Down; key Return              # Alt alone, to Edit: Undo (57643)
key alt+e; key Escape; key Right; key Return          # Escape back to the bar, Right to View, open it
key Return                                            # Import Bar (32780)
key alt+h; key Left; key Up; key Return               # Help, Left to Share, Up wraps to its last item (32938)
read -r x y <<<"$(bar 0)"
sleep 0.8; xdotool mousemove "$x" "$y" click 1        # File by the mouse
read -r x y <<<"$(bar 1)"
sleep 0.8; xdotool mousemove "$x" "$y"                # hovering Edit switches to its pop-up
sleep 0.8; xdotool mousemove "$x" $((y + 30)) click 1 # its first item: Undo (57643)
key alt+f; key x                                      # Exit (57665) ends the tool
wait $pid
