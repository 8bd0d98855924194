#!/usr/bin/env bash
# A new user's first two sessions with the application: it starts with its
# window "Zelto brastel 0.2.4", closing it with the window's close button saves
# the plug-in state in JUCE's settings file, and the next start restores that
# state (a parameter value and the last program read come back unchanged).
#
# Usage: standalone_state.sh <standalone binary> <artefact dir>
set -euo pipefail

source "$(dirname "$0")/../support/app_session.sh"
here="$(cd "$(dirname "$0")" && pwd)"
program_image="$here/../data/LectroFlute.prog_bin"

# The application's home is the scratch folder: other application tests may run at the same time.
settings="$scratch/.config/Zelto brastel 0.2.settings"

# The saved plug-in state from the settings file, as XML, on stdout.
saved_state_xml()
{
    limited 60 python3 - "$settings" <<'EOF'
import struct, sys, xml.etree.ElementTree as ET
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def from_juce_base64(text):
    size, _, chars = text.partition(".")
    size = int(size)
    out = bytearray(size)
    bit = 0
    for c in chars:
        bits = ALPHABET.index(c)
        for i in range(6):
            if bits & (1 << i) and bit // 8 < size:
                out[bit // 8] |= 1 << (bit % 8)
            bit += 1
    return bytes(out)

root = ET.parse(sys.argv[1]).getroot()
values = [v.get("val") for v in root.iter("VALUE") if v.get("name") == "filterState"]
if not values:
    sys.exit("no filterState in the settings file")
block = from_juce_base64(values[0])
magic, length = struct.unpack_from("<II", block)
if magic != 0x21324356 or len(block) < 8 + length:
    sys.exit("filterState is not JUCE's binary XML block")
sys.stdout.write(block[8:8 + length].decode("utf-8"))
EOF
}

echo "== first start"
[ ! -e "$settings" ] || fail "a settings file exists before the first start"
start_app "$artefacts/standalone_state-first.log"
limited 30 import -window root "$artefacts/standalone_state-first-start.png"
close_app
[ -f "$settings" ] || fail "no settings file after closing: $settings"

first_state="$(saved_state_xml)" || fail "no saved state after the first session"
limited 60 python3 - "$first_state" <<'EOF' || fail "the first saved state is wrong: $first_state"
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.argv[1])
assert root.tag == "XDKestroState", root.tag
assert root.get("schema") == "1", root.get("schema")
assert root.get("lastReadPatch") == "", "a program was read without a synthesizer"
params = {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}
assert len(params) == 92, len(params)
assert params["program.cutoff"] == 0 and params["program.program_level"] == 90, params
EOF

echo "== a saved state with a changed cutoff and a program read earlier"
limited 60 python3 - "$settings" "$program_image" <<'EOF' || fail "could not write the state into the settings file"
import struct, sys, xml.etree.ElementTree as ET
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def to_juce_base64(data):
    bits = len(data) * 8
    chars = []
    for start in range(0, bits, 6):
        value = 0
        for i in range(6):
            bit = start + i
            if bit < bits and data[bit // 8] & (1 << (bit % 8)):
                value |= 1 << i
        chars.append(ALPHABET[value])
    return "%d.%s" % (len(data), "".join(chars))

def from_juce_base64(text):
    size, _, chars = text.partition(".")
    out = bytearray(int(size))
    for n, c in enumerate(chars):
        bits = ALPHABET.index(c)
        for i in range(6):
            bit = n * 6 + i
            if bits & (1 << i) and bit // 8 < len(out):
                out[bit // 8] |= 1 << (bit % 8)
    return bytes(out)

settings_path, image_path = sys.argv[1], sys.argv[2]
tree = ET.parse(settings_path)
entry = [v for v in tree.getroot().iter("VALUE") if v.get("name") == "filterState"][0]
block = from_juce_base64(entry.get("val"))
length = struct.unpack_from("<I", block, 4)[0]
state = ET.fromstring(block[8:8 + length].decode("utf-8"))
for p in state.iter("PARAM"):
    if p.get("id") == "program.cutoff":
        p.set("value", "700.0")
patch = to_juce_base64(open(image_path, "rb").read())
assert len(patch) == 1371, len(patch)
state.set("lastReadPatch", patch)
text = ET.tostring(state, encoding="unicode").encode("utf-8")
entry.set("val", to_juce_base64(struct.pack("<II", 0x21324356, len(text)) + text + b"\0"))
tree.write(settings_path, encoding="UTF-8", xml_declaration=True)
open(settings_path + ".patch", "w").write(patch)
EOF

echo "== second start"
start_app "$artefacts/standalone_state-second.log"
limited 30 import -window root "$artefacts/standalone_state-second-start.png"
close_app

second_state="$(saved_state_xml)" || fail "no saved state after the second session"
limited 60 python3 - "$second_state" "$(cat "$settings.patch")" <<'EOF' || fail "the restored state did not come back: $second_state"
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.argv[1])
assert root.tag == "XDKestroState", root.tag
assert root.get("schema") == "1", root.get("schema")
assert root.get("lastReadPatch") == sys.argv[2], "lastReadPatch was not kept for the next save"
params = {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}
assert params["program.cutoff"] == 700, params["program.cutoff"]
assert params["program.program_level"] == 90, params["program.program_level"]
EOF

echo "PASS"
