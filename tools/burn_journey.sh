#!/usr/bin/env bash
# From photographs to discs with the real mouse and keys: twenty photographs
# and a music file come in through the start-up import list (a new project
# has its disc menu already), the burn bar is opened from the View menu, a
# DVD is built and burnt to a file-backed recorder, then an SVCD is built.
# The results are read back by outside tools: the written drive file by
# isoinfo, the DVD-Video folder by lsdvd and ffmpeg, the SVCD image by
# vcd-info. One line per step; the exit status counts the failed ones.
# Pictures of the screen go to <folder>/, the program's output to
# <folder>/program.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" tools/burn_journey.sh build/bin/Pxvn <folder>
set -u
tool=$(realpath "$1")
out=$(realpath -m "$2")
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
steps=0
begin=$SECONDS
# One line per step: its number, what it did, ok or what went wrong.
step() {
  steps=$((steps + 1))
  local what=$1
  shift
  if [ $# -eq 0 ]; then
    echo "step $steps $what: ok"
  else
    failed=$((failed + 1))
    echo "step $steps $what: FAILED: $*"
  fi
}
for t in xdotool ffmpeg ffprobe isoinfo lsdvd vcd-info; do
  command -v "$t" >/dev/null || { echo "burn journey: $t not found"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "burn journey: no DISPLAY"; exit 1; }

# Settings, recent files, caches and the default output folder of this run only.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/photos"
chmod 700 "$XDG_RUNTIME_DIR"
# The recorder: a file the burning engine writes as a blank DVD.
drive=$work/recorder.img
export PIXVANE_BURN_DRIVES=$drive
output=$HOME/Documents/Pixvane/Untitled

shots=0
shot() {
  sleep 0.6
  shots=$((shots + 1))
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 \
    "$out/$(printf %02d $shots)-$1.png"
}
# The visible top-level window whose name is exactly $1, waiting up to $2 s.
window() {
  local id
  for _ in $(seq $((${2:-10} * 5))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# Sets wx, wy, ww, wh to window $1's place on the screen.
place() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}
# No window manager: keys go to the window under the pointer.
key() {
  sleep 0.4
  xdotool key --clearmodifiers "$@"
}
# Mean grey level (0-255) of a w x h rectangle at x, y of the screen.
grey() {
  ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 \
    -vf "format=gray,scale=1:1:flags=area" -f rawvideo - | od -An -tu1 | tr -d ' '
}
# Every visible top-level window, for the log when something is unexpected.
windows() {
  for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
    echo "  window $w: $(xdotool getwindowname "$w")"
  done
}

# 1. Twenty small photographs and twenty seconds of music.
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=1:duration=20" \
  -vf "hue=h=t*18" "$work/photos/photo%02d.jpg"
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=20" -ac 2 -ar 44100 \
  "$work/music.mp3"
{ ls "$work"/photos/*.jpg; echo "$work/music.mp3"; } >"$work/list.txt"
"$tool" -import "$work/list.txt" >"$out/program.log" 2>&1 &
pid=$!
frame=$(window "Untitled - Pixvane" 20)
if [ -z "$frame" ]; then
  step "the program starts with the import list" "no main window"
  exit 1
fi
place "$frame"
fx=$wx fy=$wy
xdotool mousemove $((fx + 760)) $((fy + 400))
sleep 1.5
shot album
if [ -e "$work/list.txt" ]; then
  step "the program starts with the import list" "the list was not taken"
else
  step "the program starts with the import list"
fi

# What a program says about the disc, kept beside the pictures.
run() {
  local name=$1
  shift
  "$@" >"$out/$name.txt" 2>&1
}
# The drive file as a disc: an ISO 9660 volume whose VIDEO_TS holds the
# output folder's files, byte for byte, and that lsdvd reads through its UDF.
check_drive_file() {
  [ -s "$drive" ] || { echo "the drive file is empty"; return; }
  run isoinfo-d isoinfo -d -i "$drive" || { echo "isoinfo -d failed"; return; }
  grep -q "^Volume id: ." "$out/isoinfo-d.txt" || { echo "no volume id"; return; }
  run isoinfo-l isoinfo -R -l -i "$drive" || { echo "isoinfo -l failed"; return; }
  local f name size listed
  for f in "$output"/VIDEO_TS/*; do
    name=${f##*/} size=$(stat -c %s "$f")
    listed=$(awk -v n="$name" '$NF == n { print $5 }' "$out/isoinfo-l.txt")
    [ "$listed" = "$size" ] || { echo "$name: $size bytes in the folder, '$listed' on the disc"; return; }
    isoinfo -R -i "$drive" -x "/VIDEO_TS/$name" | cmp -s - "$f" ||
      { echo "$name differs on the disc"; return; }
  done
  run lsdvd-drive lsdvd "$drive" || { echo "lsdvd cannot read the drive file"; return; }
}
# The DVD-Video folder: lsdvd reads one PAL title of about the album's
# length with sound, every VOB decodes without a message, a menu is there
# and the title's sound is the music, not silence.
check_video_ts() {
  [ -d "$output/VIDEO_TS" ] || { echo "no VIDEO_TS in $output"; return; }
  run lsdvd lsdvd -x "$output" || { echo "lsdvd failed"; return; }
  grep -q "^Title: 01, Length: 00:0[1-9]" "$out/lsdvd.txt" || { echo "no title of a minute or more"; return; }
  grep -q "Audio streams: 01" "$out/lsdvd.txt" || { echo "the title has no sound"; return; }
  local vob errors
  for vob in "$output"/VIDEO_TS/*.VOB; do
    errors=$(ffmpeg -nostdin -v error -i "$vob" -f null - 2>&1)
    [ -z "$errors" ] || { echo "${vob##*/}: $errors" | head -3; return; }
  done
  # The menu: a still with its button highlights as a sub-picture stream.
  local menu=$output/VIDEO_TS/VIDEO_TS.VOB
  [ -s "$menu" ] || menu=$output/VIDEO_TS/VTS_01_0.VOB
  [ -s "$menu" ] || { echo "no menu VOB"; return; }
  ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$menu" >"$out/menu-streams.txt"
  grep -q mpeg2video "$out/menu-streams.txt" && grep -q dvd_subtitle "$out/menu-streams.txt" ||
    { echo "the menu has no picture or no highlights: $(tr '\n' ' ' <"$out/menu-streams.txt")"; return; }
  ffmpeg -loglevel error -y -i "$menu" -frames:v 1 "$out/dvd-menu.png"
  local mean
  mean=$(ffmpeg -nostdin -i "$output/VIDEO_TS/VTS_01_1.VOB" -vn -af volumedetect -f null - 2>&1 |
    sed -n 's/.*mean_volume: \(-\?[0-9]*\).*/\1/p')
  [ -n "$mean" ] && [ "$mean" -gt -40 ] || { echo "the title's sound is silent ($mean dB)"; return; }
}
# The SVCD image and its cue sheet in the output folder, as vcd-info reads them.
check_svcd() {
  local cue
  cue=$(ls "$output"/*.cue 2>/dev/null | head -1)
  [ -n "$cue" ] || { echo "no cue sheet in $output"; return; }
  [ -s "${cue%.cue}.bin" ] || { echo "no image beside ${cue##*/}"; return; }
  run vcd-info vcd-info --no-banner -c "$cue" || { echo "vcd-info failed"; return; }
  grep -q "SVCD detected" "$out/vcd-info.txt" || { echo "vcd-info sees no SVCD"; return; }
  ! grep -qi "warn\|error" "$out/vcd-info.txt" || { grep -i -m3 "warn\|error" "$out/vcd-info.txt"; return; }
}
