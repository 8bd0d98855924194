# The editor inside the application's window at its first size, for the
# application tests that look at the panel. Sourced once start_app has found
# the window, with shots (a folder) set:
#   source "$(dirname "$0")/../support/editor_window.sh"
# It gives the script:
#   window_w, window_h        the window at its first size, JUCE's own frame (border, title) around the 1401 x 650 editor
#   wx <x>, wy <y>            design units to window pixels at the first size (s = 0.75)
#   pointer_to <x> <y>        the pointer onto a design point
#   park                      the pointer onto the title bar, where nothing reacts to it
#   shoot <name>              the editor's pixels as the screen shows them, windows above
#                             included, as $shots/<name>.png (prints the file)

# start_app learnt the frame (border, title) from the first size.
window_w=$((1401 + 2 * border))
window_h=$((650 + 2 * border + title))

wx() { awk -v v="$1" -v b="$border" 'BEGIN { printf "%d", v * 0.75 + b }'; }
wy() { awk -v v="$1" -v b="$border" -v t="$title" 'BEGIN { printf "%d", v * 0.75 + b + t }'; }
pointer_to() { xdo mousemove --window "$window" "$(wx "$1")" "$(wy "$2")"; }

# After the move it settles: a button's hover light goes out once the
# application gets to the move.
park()
{
    xdo mousemove --window "$window" $((window_w / 2)) $((border + title / 2))
    settle
}

shoot()
{
    local file="$shots/$1.png"
    shoot_window "$window" "$scratch/window.ppm"
    limited 20 convert "$scratch/window.ppm" -crop "1401x650+${border}+$((border + title))" +repage "$file"
    echo "$file"
}
