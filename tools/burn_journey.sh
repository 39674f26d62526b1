#!/usr/bin/env bash
# From photographs to discs with the real mouse and keys: twenty photographs
# and a music file come in through the start-up import list (a new project
# has its disc menu already), the burn bar is opened from the View menu, a
# DVD is built and burnt to a file-backed recorder, an SVCD is built, and
# the DVD is burnt once more from the output folder alone.
# The results are read back by outside tools: the written drive file by
# isoinfo and lsdvd, the DVD-Video folder by lsdvd and ffmpeg, the SVCD
# image by vcd-info. One line per step; the exit status is non-zero when a
# step failed. Pictures of the screen and the tools' reports go to
# <folder>/, the program's output to <folder>/program.log. Run under a
# virtual display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" tools/burn_journey.sh build/bin/Pxvn <folder>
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
  cp "$XDG_CONFIG_HOME/Talvex/Pixvane/registry" "$out/registry.txt" 2>/dev/null
  if [ -n "${PIXVANE_TEST_KEEP:-}" ]; then
    mkdir -p "$PIXVANE_TEST_KEEP/burn_journey"
    cp "$out"/*.png "$out"/*.txt "$out"/program.log "$PIXVANE_TEST_KEEP/burn_journey/" 2>/dev/null
  fi
  echo "burn journey: $steps steps, $failed failed, $((SECONDS - begin)) s"
  [ "$failed" -eq 0 ]
  exit
}
for t in xdotool ffmpeg ffprobe isoinfo lsdvd vcd-info; do
  command -v "$t" >/dev/null || { echo "burn journey: $t not found"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "burn journey: no DISPLAY"; exit 1; }

# Settings, recent files, caches and the default output folder of this run only.
private_home "$work"
mkdir -p "$work/photos"
# The recorders: files the burning engine writes as blank DVDs.
drive=$work/recorder.img second=$work/second.img
export PIXVANE_BURN_DRIVES="$drive;$second"
# Where an untitled project's disc files go.
output=$HOME/Documents/Pixvane/Untitled

# ---------------------------------------------------------------- the screen

shots=0
shot() {
  shots=$((shots + 1))
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 \
    "$out/$(printf %02d $shots)-$1.png"
}
# No window manager: keys go to the window under the pointer.
key() {
  sleep 0.4
  xdotool key --clearmodifiers "$@"
}
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.4
}
# Mean grey level (0-255) of a w x h rectangle at x, y of the screen.
grey() {
  ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 \
    -vf "format=gray,scale=1:1:flags=area" -f rawvideo - | od -An -tu1 | tr -d ' '
}
# Waits up to $3 s until the probe's grey level passes test $1 $2 (-lt, -ge).
probe_until() {
  local until=$((SECONDS + $3))
  while :; do
    [ "$(grey "${probe[@]}")" "$1" "$2" ] && return 0
    [ $SECONDS -ge $until ] && return 1
    sleep 0.3
  done
}

# How many columns of a w x h rectangle at x, y of the screen hold dark
# pixels: the width of a label's letters.
ink() {
  ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 \
    -vf format=gray -f rawvideo - | od -An -v -tu1 -w"$3" |
    awk '{ for (i = 1; i <= NF; i++) if ($i < 128) dark[i] = 1 }
         END { n = 0; for (i in dark) n++; print n }'
}

# Runs the job list that Start opened, named $1 in the pictures: the
# progress dialog is pictured while it runs and once its run is over, when
# its Cancel button has become OK (about half the letters' width; a short
# run may be over by its first picture); then its button is pressed. Sets
# problem to what went wrong, if anything.
run_jobs() {
  local dialog letters
  problem=
  dialog=$(window "Progress" 20) || { problem="no progress dialog: $(windows)"; return; }
  place "$dialog"
  # The pointer in the list's empty corner, off its rows and the button.
  xdotool mousemove $((wx + ww - 60)) $((wy + wh - 80))
  shot "$1-running"
  local until=$((SECONDS + 90))
  while :; do
    letters=$(ink $((wx + (ww - 100) / 2 + 5)) $((wy + wh - 35)) 90 20)
    [ "$letters" -gt 0 ] && [ "$letters" -le 25 ] && break
    window "Progress" 0 >/dev/null || { problem="the dialog went away: $(windows)"; return; }
    [ $SECONDS -ge $until ] && { problem="the run did not end"; return; }
    sleep 0.3
  done
  sleep 0.5
  shot "$1-end"
  click $((wx + ww / 2)) $((wy + wh - 25))
  for _ in $(seq 30); do
    window "Progress" 0 >/dev/null || return
    sleep 0.2
  done
  problem="the dialog stays after its button"
}

# ---------------------------------------------------------------- outside checks

# What a program says about the disc, kept beside the pictures.
run() {
  local name=$1
  shift
  "$@" >"$out/$name.txt" 2>&1
}
# Drive file $1 as a disc: an ISO 9660 volume whose VIDEO_TS holds the
# output folder's files, byte for byte, and that lsdvd reads through its
# UDF. The reports are named after $2.
check_drive_file() {
  local disc=$1 name=$2
  [ -s "$disc" ] || { echo "the drive file is empty"; return; }
  run "isoinfo-d-$name" isoinfo -d -i "$disc" || { echo "isoinfo -d failed"; return; }
  grep -q "^Volume id: ." "$out/isoinfo-d-$name.txt" || { echo "no volume id"; return; }
  run "isoinfo-l-$name" isoinfo -R -l -i "$disc" || { echo "isoinfo -l failed"; return; }
  local f file size listed
  for f in "$output"/VIDEO_TS/*; do
    file=${f##*/} size=$(stat -c %s "$f")
    listed=$(awk -v n="$file" '$NF == n { print $5 }' "$out/isoinfo-l-$name.txt")
    [ "$listed" = "$size" ] || { echo "$file: $size bytes in the folder, '$listed' on the disc"; return; }
    isoinfo -R -i "$disc" -x "/VIDEO_TS/$file" | cmp -s - "$f" ||
      { echo "$file differs on the disc"; return; }
  done
  run "lsdvd-$name" lsdvd "$disc" || { echo "lsdvd cannot read the drive file"; return; }
}
# The DVD-Video folder: lsdvd reads one title of the album's length with
# sound, every VOB decodes without a message, the menu is a still with
# button highlights, and the title's sound is the music, not silence.
check_video_ts() {
  [ -d "$output/VIDEO_TS" ] || { echo "no VIDEO_TS in $output"; return; }
  run lsdvd lsdvd -x "$output" || { echo "lsdvd failed"; return; }
  grep -q "^Title: 01, Length: 00:01" "$out/lsdvd.txt" || { echo "no title of over a minute"; return; }
  grep -q "Audio streams: 01" "$out/lsdvd.txt" || { echo "the title has no sound"; return; }
  local vob errors
  for vob in "$output"/VIDEO_TS/*.VOB; do
    errors=$(ffmpeg -nostdin -v error -i "$vob" -f null - 2>&1)
    [ -z "$errors" ] || { echo "${vob##*/}: $errors" | head -3; return; }
  done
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
# The SVCD image and its cue sheet in the output folder, as vcd-info reads
# them: the album's track with sound, the menu as a still segment, no
# warnings.
check_svcd() {
  local cue
  cue=$(ls "$output"/*.cue 2>/dev/null | head -1)
  [ -n "$cue" ] || { echo "no cue sheet in $output"; return; }
  [ -s "${cue%.cue}.bin" ] || { echo "no image beside ${cue##*/}"; return; }
  run vcd-info vcd-info --no-banner -c "$cue" || { echo "vcd-info failed"; return; }
  grep -q "SVCD detected" "$out/vcd-info.txt" || { echo "vcd-info sees no SVCD"; return; }
  grep -q "^ track\[00\]: 01:.*audio: 1 stream, video: NTSC" "$out/vcd-info.txt" ||
    { echo "no NTSC track of over a minute with sound"; return; }
  grep -q "^ SEGMENT\[0000\]" "$out/vcd-info.txt" || { echo "no menu still (segment)"; return; }
  ! grep -qi "warn\|error" "$out/vcd-info.txt" || { grep -i -m3 "warn\|error" "$out/vcd-info.txt"; return; }
}

# ---------------------------------------------------------------- the journey

# Twenty small photographs and twenty seconds of music, brought in as
# another program hands files over: the start-up import list.
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=1:duration=20" \
  -vf "hue=h=t*18" "$work/photos/photo%02d.jpg"
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=20" -ac 2 -ar 44100 \
  "$work/music.mp3"
{ ls "$work"/photos/*.jpg; echo "$work/music.mp3"; } >"$work/list.txt"
"$tool" -import "$work/list.txt" >"$out/program.log" 2>&1 &
pid=$!
frame=$(window "Untitled\\* - Pixvane" 20) ||
  { step "the program starts with the import list, the project changed" "no main window: $(windows)"; finish; }
place "$frame"
fx=$wx fy=$wy fw=$ww fh=$wh
xdotool mousemove $((fx + 760)) $((fy + 400))
# Where the second row of pictures starts on the album page, inside the
# recorder's group on the burn page.
probe=($((fx + 208)) $((fy + 215)) 90 60)
problem=
probe_until -lt 200 15 || problem="no pictures on the album page"
[ -e "$work/list.txt" ] && problem="the list was not taken"
sleep 0.5
shot album
step "the program starts with twenty photographs and the music of the import list" "$problem"

# Places on the burn page and the burn bar, from the frame's corners (the
# page's layout follows its width, the bar's its bottom left corner).
gx=$((fx + 213)) gy=$((fy + 28)) gw=$((fw - 225))
svcd_x=$((gx + 3 * gw / 5 + 28)) radio_y=$((gy + 30))
drives_x=$((gx + gw / 2 + 10)) drives_y=$((fy + 294))
# The bar sits in the strip's frame, under its row of buttons.
mode_x=$((fx + 100)) mode_y=$((fy + fh - 171))

# View > Burn Bar by keys: the menu opens on its first entry.
key alt+v
key Down Down Down Down
sleep 0.3
shot view-menu
key Return
problem=
probe_until -ge 240 10 || problem="the album page is still shown"
sleep 1
shot burn-page
step "View > Burn Bar brings up the burn page and the burn bar" "$problem"

# On the page by keys: Tab to the TV radios, Tab to the disc type, the
# arrows on to DVD, Tab to the recorders and the first one (the file), Tab
# to the test write, ticked (a change of the project). The bar is a panel
# of its own: its mode list is clicked open, "Build and burn" chosen by keys.
key Tab Tab
key Right Right
sleep 1
key Tab
key Up
key Tab
key space
click $mode_x $mode_y
key Up Up Down
key Return
xdotool mousemove $((fx + 760)) $((fy + 400))
sleep 0.5
shot dvd-chosen
step "DVD, the file recorder, test write first and build and burn chosen"

# Start, from the mode list by Tab.
key Tab Tab
key space
run_jobs dvd
run_problem=$problem
step "Start runs the disc build, the test write and the burn to their end" "$problem"
step "the drive file reads back as the DVD (isoinfo -d, -l, lsdvd)" "$(check_drive_file "$drive" drive)"
step "the output folder's VIDEO_TS passes lsdvd and ffmpeg, with its menu and music" \
  "$(check_video_ts)"
# A run that did not end leaves the windows in no known state.
[ -n "$run_problem" ] && finish
md5=$(md5sum <"$drive" 2>/dev/null)

# SVCD: the file recorder writes only DVDs, so building and burning stops
# at the drive check with its message; building only makes the image.
click $svcd_x $radio_y
sleep 1
click $mode_x $mode_y
key Up Up Down
key Return
xdotool mousemove $((fx + 760)) $((fy + 400))
key Tab Tab
key space
box=$(window "No recorder" 10)
if [ -n "$box" ]; then
  shot svcd-no-recorder
  place "$box"
  xdotool mousemove $((wx + ww / 2)) $((wy + 10))
  key Return
  sleep 0.5
  window "No recorder" 0 >/dev/null && problem="its message stays" || problem=
else
  problem="no message: $(windows)"
fi
step "SVCD build and burn stops with no recorder for CDs" "$problem"

click $mode_x $mode_y
key Up Up
key Return
xdotool mousemove $((fx + 760)) $((fy + 400))
sleep 0.5
shot svcd-chosen
key Tab Tab
key space
run_jobs svcd
run_problem=$problem
step "Start with SVCD and build only runs the disc build to its end" "$problem"
step "the SVCD image passes vcd-info" "$(check_svcd)"
[ -n "$run_problem" ] && finish
problem=
[ "$(md5sum <"$drive" 2>/dev/null)" = "$md5" ] || problem="the drive file changed"
[ -z "$problem" ] && problem=$(check_drive_file "$drive" drive)
step "the drive file still reads back as the DVD" "$problem"

# Burning only what the output folder holds: both discs are offered, the
# DVD-Video folder is chosen and burnt to the second recorder (the first
# holds a disc now).
click $mode_x $mode_y
key Up Up Down Down
key Return
click $drives_x $drives_y
key Down
key Return
click $mode_x $mode_y
key Escape
# The rebuild box is greyed in this mode: one Tab to Start.
key Tab
key space
problem=
chooser=$(window "Choose the Disc" 10) || problem="no choice of disc: $(windows)"
if [ -n "$chooser" ]; then
  place "$chooser"
  xdotool mousemove $((wx + ww / 2)) $((wy + 20))
  key Down Up
  sleep 0.3
  shot burn-only-choice
  key Return
  run_jobs burn-only
fi
step "Burn only offers both discs and burns the chosen DVD-Video folder to the second recorder" \
  "$problem"
step "the second drive file reads back as the DVD" "$(check_drive_file "$second" second)"

# File > Exit: the changed project's question, answered No by its key.
xdotool mousemove $((fx + 760)) $((fy + 400))
key alt+f
key x
problem=
question=
for _ in $(seq 20); do
  question=$(xdotool search --onlyvisible --name "." 2>/dev/null | grep -v "^$frame\$" | head -1)
  [ -n "$question" ] && break
  sleep 0.2
done
if [ -n "$question" ]; then
  shot save-question
  place "$question"
  xdotool mousemove $((wx + ww / 2)) $((wy + 10))
  key n
else
  problem="no question about saving the changed project; "
fi
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
  problem+="the program did not quit: $(windows)"
else
  wait "$pid" || problem+="exit status $?"
  pid=
fi
step "File > Exit asks about the changed project; No ends the program" "$problem"
finish
