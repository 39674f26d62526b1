# Sourced by the journeys that picture the whole screen, with the tool's
# flag, the tool and the folder:
#   source tools/screen_journey.sh <flag> <tool> <folder>
# Starts the tool with the flag, its output in <folder>.log, and gives key (a
# key after a pause), shot (the screen into <folder>/step<n>.png) and finish
# (waits for the tool and shows its log).
tool=$2
out=$3
mkdir -p "$out"
"$tool" "$1" >"$out.log" 2>&1 &
pid=$!
n=0
key() {
  sleep 0.6
  xdotool key --clearmodifiers "$@"
}
shot() {
  sleep 0.6
  n=$((n + 1))
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$out/step$n.png"
}
finish() {
  wait $pid
  cat "$out.log"
}
