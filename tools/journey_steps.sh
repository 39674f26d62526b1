# What the journeys with real input share, sourced by tools/*_journey.sh:
# one line per step, and finding top-level windows on the virtual display.

begin=$SECONDS
failed=0
steps=0
# One line per step: its number, what it did, ok or what went wrong.
step() {
  steps=$((steps + 1))
  local what=$1
  shift
  if [ $# -eq 0 ] || [ -z "$*" ]; then
    echo "step $steps $what: ok"
  else
    failed=$((failed + 1))
    echo "step $steps $what: FAILED: $*"
  fi
}
# The visible top-level window whose name starts with $1, waiting up to $2 s.
window() {
  local id
  for _ in $(seq $((${2:-10} * 10 + 1))); do
    id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# Sets wx, wy, ww, wh to window $1's place on the screen.
place() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}
# Every visible top-level window, for a failure's line.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
    printf '[%s] ' "$(xdotool getwindowname "$w")"
  done
}
# Settings, recent files and caches of this run only, under folder $1, and
# no update check: nothing leaves the machine.
private_home() {
  export HOME=$1/home XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data \
    XDG_CACHE_HOME=$1/cache XDG_RUNTIME_DIR=$1/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Talvex/Pixvane"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf '%s\n' '[HKEY_CURRENT_USER\Software\Talvex\Pixvane\Settings]' \
    '"CheckUpdate"=dword:00000000' >"$XDG_CONFIG_HOME/Talvex/Pixvane/registry"
}
