#!/usr/bin/env bash
# A settings file whose saved plug-in state cannot be read ("filterState" with a
# byte count that reads negative or wraps) does not stop the application: it
# starts with its window "Zelto brastel 0.2.4", shows the first status of a new
# user, and closing it saves the default state in place of the damaged one. A
# readable saved state is still restored (its status line differs).
#
# Usage: damaged_settings.sh <standalone binary> <artefact dir>
set -euo pipefail

source "$(dirname "$0")/../support/app_session.sh"

# The application's home is the scratch folder; the pictures are kept there too.
settings="$scratch/.config/Zelto brastel 0.2.settings"

# The status line of the 1401 x 650 editor (design rows 724 to 750 at s = 0.75),
# within the frame start_app learnt.
status_line()
{
    local file="$1"
    shoot_window "$window" "$scratch/window.ppm"
    limited 20 convert "$scratch/window.ppm" -crop "1380x20+$((border + 18))+$((border + title + 543))" +repage "$file"
}

# The status line shot as <file> and held against the first one: the same
# (want "same") or more than 100 pixels apart (want "other"); says <failure>
# when it is not.
status_against_first()
{
    local file="$1" want="$2" failure="$3" differing
    status_line "$file"
    differing="$(changed_pixels "$scratch/fresh-status.png" "$file")"
    if [ "$want" = same ]; then
        [ "$differing" = 0 ] && return 0
    else
        [ "$differing" -gt 100 ] && return 0
    fi
    echo "$failure ($differing pixels differ)"
    return 1
}

# A settings file as JUCE writes it, holding only the given "filterState".
write_settings()
{
    mkdir -p "$(dirname "$settings")"
    limited 30 python3 - "$settings" "$1" <<'PYEOF'
import sys, xml.etree.ElementTree as ET
root = ET.Element("PROPERTIES")
ET.SubElement(root, "VALUE", name="filterState", val=sys.argv[2])
ET.ElementTree(root).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
PYEOF
}

saved_filter_state() { limited 30 python3 - "$settings" <<'PYEOF'
import sys, xml.etree.ElementTree as ET
values = [v.get("val") for v in ET.parse(sys.argv[1]).getroot().iter("VALUE") if v.get("name") == "filterState"]
print(values[0] if values else "")
PYEOF
}

# The saved state must be a readable block holding the default values.
check_default_state()
{
    limited 30 python3 - "$1" <<'PYEOF' || fail "the state saved after \"$2\" is not the default state"
import struct, sys, xml.etree.ElementTree as ET
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
size, _, chars = sys.argv[1].partition(".")
out = bytearray(int(size))
for n, c in enumerate(chars):
    for i in range(6):
        bit = n * 6 + i
        if ALPHABET.index(c) & (1 << i) and bit // 8 < len(out):
            out[bit // 8] |= 1 << (bit % 8)
magic, length = struct.unpack_from("<II", out)
assert magic == 0x21324356, hex(magic)
root = ET.fromstring(out[8:8 + length].decode("utf-8"))
assert root.tag == "XDKestroState" and root.get("lastReadPatch") == "", root.attrib
params = {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}
assert len(params) == 92 and params["program.cutoff"] == 0 and params["program.program_level"] == 90, params
PYEOF
}

echo "== a new user's first start"
start_app "$artefacts/damaged_settings-fresh.log"
status_line "$scratch/fresh-status.png"
cp "$scratch/fresh-status.png" "$artefacts/damaged_settings-fresh-status.png"
close_app
good_state="$(saved_filter_state)"
[ -n "$good_state" ] || fail "no saved state after the first session"

n=0
for damaged in "-1.ABCD" "4294967295." "3000000000."; do
    n=$((n + 1))
    echo "== a settings file with filterState \"$damaged\""
    rm -rf "$scratch/.config"
    write_settings "$damaged"
    start_app "$artefacts/damaged_settings-$n.log"
    expect_within "$artefacts/damaged_settings-$n-later.png" \
        status_against_first "$artefacts/damaged_settings-$n-status.png" same "after \"$damaged\" the status line is not the first one"
    close_app
    check_default_state "$(saved_filter_state)" "$damaged"
done

echo "== a readable saved state is still restored"
rm -rf "$scratch/.config"
write_settings "$good_state"
start_app "$artefacts/damaged_settings-restored.log"
expect_within "$artefacts/damaged_settings-restored-later.png" \
    status_against_first "$artefacts/damaged_settings-restored-status.png" other "a restored state shows the first status line"
close_app

echo "PASS"
