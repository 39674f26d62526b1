#!/usr/bin/env bash
# A slide's motion and caption with the real mouse and keys: four
# photographs come in through the start-up import list; a double click on
# the first opens its properties, where the user gives it a third key frame
# from the pan-and-zoom menu, types a zoom for it and drags it in the
# preview, zooms the last key frame in, adds a caption, types its text and
# picks a text effect in its row, plays the preview, closes the dialog and
# saves. The saved project then holds the key frames and the caption, and
# the album rendered to MPEG by the program's engine passes through each key
# frame and shows the caption with its effect. One line per step; the exit
# status is non-zero when a step failed. Pictures go to <folder>/, with the
# stream and the program's output. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" tools/motion_journey.sh build/bin/Pxvn <folder>
set -u
tool=$(realpath "$1")
out=$(realpath -m "$2")
slides=$(dirname "$tool")/project_slides
render=$(dirname "$tool")/render_album
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$(realpath "$0")")/journey_steps.sh"
. "$(dirname "$(realpath "$0")")/slideprops_steps.sh"
finish() {
  if [ -n "${PIXVANE_TEST_KEEP:-}" ]; then
    mkdir -p "$PIXVANE_TEST_KEEP/motion_journey"
    cp "$out"/*.png "$out"/*.txt "$out"/*.mpg "$out"/program.log \
      "$PIXVANE_TEST_KEEP/motion_journey/" 2>/dev/null
  fi
  echo "motion journey: $steps steps, $failed failed, $((SECONDS - begin)) s"
  [ "$failed" -eq 0 ]
  exit
}
for t in xdotool ffmpeg; do
  command -v "$t" >/dev/null || { echo "motion journey: $t not found"; exit 1; }
done
for t in "$slides" "$render"; do
  [ -x "$t" ] || { echo "motion journey: $t not found"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "motion journey: no DISPLAY"; exit 1; }

private_home "$work"
export PIXVANE_SOUND=silent

open_first_slide "$HOME/photos" || finish
step "a double click opens the first slide's properties"

# The tabs along the bottom of the tab panel.
tab_y=549
# The timeline under the preview, with a mark per key frame.
marks() { look 222 288 332 18; }
# The pan-and-zoom editor's position fields.
position() { look 462 396 150 22; }

at 350 $tab_y
shot pan-and-zoom
before=$(marks)
# The editor's menu button, then "Insert a Key Frame After This One".
at 683 366
key i
sleep 0.8
problem=
[ "$(marks)" != "$before" ] || problem="no new mark on the timeline"
step "the key-frame menu inserts a key frame after the first" "$problem"

# The new key frame: a zoom typed in, then dragged in the preview.
type_into 318 406 1.6
before=$(position)
drag 372 140 360 146 348 152 336 158
problem=
[ "$(position)" != "$before" ] || problem="the position fields did not change"
step "a drag in the preview moves the new key frame" "$problem"

# The strip's next button, to the last key frame: zoomed in further and
# moved left, in percent of the frame.
before=$(preview)
at 481 366
type_into 318 406 2
type_into 493 406 -15
shot pan-and-zoom-end
problem=
[ "$(preview)" != "$before" ] || problem="the preview did not change"
step "the last key frame zooms in to twice the picture" "$problem"

at 223 $tab_y
# The add button, then the mode button for the text editor.
at 50 518
at 667 518
xdotool type --delay 40 "Pixvane"
sleep 1
shot caption-editor
at 667 518
row() { look 490 378 118 14; }
before=$(row)
# The row's effect cell: one click opens its choice box, one its list; F
# goes to "Fade".
at 540 384
at 540 384
key F Return
sleep 0.8
shot caption-effect
problem=
[ "$(row)" != "$before" ] || problem="the effect cell did not change"
step "a caption gets its text and a fade in its row" "$problem"

# Play: the preview moves on its own, then stop.
at 202 294
first=$(preview)
sleep 1.5
problem=
[ "$(preview)" != "$first" ] || problem="the preview stood still"
shot playing
at 202 294
step "the preview plays the slide" "$problem"

project=$work/motion.jqz
close_and_save "$project" || finish
"$slides" "$project" >"$out/slides.txt" 2>&1
problem=
grep -q "slide 1: .* keys=3$" "$out/slides.txt" || problem="slide 1 does not have three key frames"
grep -q '^album 1 slide 1 caption 1: "Pixvane" effect=[^ ]' "$out/slides.txt" ||
  problem="${problem:+$problem; }slide 1 has no caption with an effect"
step "the saved project holds the key frames and the caption" "$problem"

"$render" "$project" "$out/album.mpg" >"$out/render.txt" 2>&1
status=$?
problem=
[ "$status" -eq 0 ] || problem="$(grep -v ": ok" "$out/render.txt" | tr '\n' ' ')"
step "the album's MPEG stream moves through the key frames and shows the caption with its effect" \
  "$problem"
finish
