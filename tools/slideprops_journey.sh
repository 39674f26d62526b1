#!/usr/bin/env bash
# A slide's properties with the real mouse and keys: four photographs come
# in through the start-up import list; a double click on the first opens its
# properties, where the user turns it a quarter clockwise, gives it an oval
# border, crops it on the crop page, walks to the second slide with Next,
# gives that one a film border and copies the border to every slide of the
# album, closes the dialog and saves. The saved project then holds exactly
# those changes. One line per step; the exit status is non-zero when a step
# failed. Pictures of each page go to <folder>/, the program's output to
# <folder>/program.log. Run under a virtual display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" tools/slideprops_journey.sh build/bin/Pxvn <folder>
set -u
tool=$(realpath "$1")
out=$(realpath -m "$2")
slides=$(dirname "$tool")/project_slides
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$(realpath "$0")")/journey_steps.sh"
. "$(dirname "$(realpath "$0")")/slideprops_steps.sh"
finish() {
  if [ -n "${PIXVANE_TEST_KEEP:-}" ]; then
    mkdir -p "$PIXVANE_TEST_KEEP/slideprops_journey"
    cp "$out"/*.png "$out"/*.txt "$out"/program.log "$PIXVANE_TEST_KEEP/slideprops_journey/" 2>/dev/null
  fi
  echo "slide properties journey: $steps steps, $failed failed, $((SECONDS - begin)) s"
  [ "$failed" -eq 0 ]
  exit
}
for t in xdotool ffmpeg; do
  command -v "$t" >/dev/null || { echo "slide properties journey: $t not found"; exit 1; }
done
[ -x "$slides" ] || { echo "slide properties journey: $slides not found"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "slide properties journey: no DISPLAY"; exit 1; }

private_home "$work"
export PIXVANE_SOUND=silent

open_first_slide "$HOME/photos" || finish
shot general
step "a double click opens the slide's properties on the General tab"

# The tabs along the bottom of the tab panel, and the preview above them.
tab_y=549
at 120 $tab_y
shot orientation
before=$(preview)
# Rotation: the list, one entry down (90 degrees clockwise), Enter.
at 230 393
key Down Return
sleep 1
shot rotated
problem=
[ "$(preview)" != "$before" ] || problem="the preview did not change"
step "turning the slide a quarter clockwise shows at once" "$problem"

at 180 $tab_y
shot border
before=$(preview)
# The sixth decoration of the borders folder: the oval.
at 398 416
sleep 0.5
shot oval
problem=
[ "$(preview)" != "$before" ] || problem="the preview did not change"
step "an oval border shows at once" "$problem"

# Orientation's Crop button, to the crop page.
at 120 $tab_y
at 667 516
shot crop-page
# The bottom-right handle dragged in, then the rectangle moved.
drag 719 522 700 500 650 470 600 440 560 420
drag 300 200 320 210 350 230 380 250
shot cropped
at 663 547
shot cropped-preview
step "the crop page crops the picture and Done returns to the slide"

before=$(look 20 570 300 26)
at 600 583
sleep 1
shot second-slide
problem=
[ "$(look 20 570 300 26)" != "$before" ] || problem="the slide number did not change"
step "Next walks to the second slide" "$problem"

at 180 $tab_y
at 200 416
# Apply To, then "This Tab to Every Slide of the Album".
at 678 326
shot apply-menu
key a
sleep 0.8
at 432 $tab_y
shot background
step "the film border goes to every slide of the album"

project=$work/trip.jqz
close_and_save "$project" || finish
"$slides" "$project" >"$out/slides.txt" 2>&1
problem=
s1=$(grep "slide 1:" "$out/slides.txt")
case "$s1" in
  *photo1.jpg\ rot=1\ mirror=0\ flip=0*) ;;
  *) problem="slide 1 is not turned: $s1" ;;
esac
case "$s1" in *crop=*,*,1.000,1.000*) problem="${problem:+$problem; }slide 1 is not cropped" ;; esac
for n in 1 2 3 4; do
  grep "slide $n:" "$out/slides.txt" | grep -q "frame=.*/Film_FRAME.png mask=.*/Film_MASK.png" ||
    problem="${problem:+$problem; }slide $n has no film border"
done
for n in 2 3 4; do
  grep "slide $n:" "$out/slides.txt" | grep -q "rot=0 mirror=0 flip=0 crop=0.000,0.000,1.000,1.000" ||
    problem="${problem:+$problem; }slide $n changed beyond its border"
done
[ "$(grep -c "slide [0-9]*:" "$out/slides.txt")" = 4 ] || problem="${problem:+$problem; }the project holds $(grep -c "slide [0-9]*:" "$out/slides.txt") slides"
step "the saved project holds exactly those changes" "$problem"
finish
