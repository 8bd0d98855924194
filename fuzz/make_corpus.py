#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are built from the real program in tests/data (its dump, identity
replies, whole exchanges and saved states); the fuzzers grow their own corpus
from them in a scratch folder. Run it again when a harness's input format
changes:  python3 fuzz/make_corpus.py
"""
import base64
import os
import re
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
IMAGE = open(os.path.join(ROOT, "tests", "data", "LectroFlute.prog_bin"), "rb").read()
assert len(IMAGE) == 1024


def pack7(image):
    out = bytearray()
    for start in range(0, len(image), 7):
        group = image[start:start + 7]
        out.append(sum(((b >> 7) & 1) << k for k, b in enumerate(group)))
        out.extend(b & 0x7F for b in group)
    return bytes(out)


def dump_payload(image, channel):
    return bytes([0x42, 0x30 + channel - 1, 0x00, 0x01, 0x51, 0x40]) + pack7(image)


def sysex(body):
    return b"\xf0" + body + b"\xf7"


def identity_reply(channel):
    return sysex(bytes([0x7E, channel - 1, 0x06, 0x02, 0x42, 0x51, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00]))


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# decode_program_dump: byte 0 is the channel + 2 (mod 20), then the payload.
write("decode_program_dump", "dump-ch1", bytes([3]) + dump_payload(IMAGE, 1))
write("decode_program_dump", "dump-ch16", bytes([18]) + dump_payload(IMAGE, 16))
write("decode_program_dump", "dump-wrong-channel", bytes([4]) + dump_payload(IMAGE, 1))
write("decode_program_dump", "dump-short", bytes([3]) + dump_payload(IMAGE, 1)[:-1])

# session_messages: byte 0 = stage | (channel - 1) << 4, then MIDI with the
# harness's steering bytes: F4 n (pass after n * 8 ms), F5 kind a b c d (request),
# F9 (through the input queue), FD (straight in).
def passes(*eights):
    return b"".join(bytes([0xF4, n]) for n in eights)


def request(kind, a=0, b=0, c=0, d=0):
    return bytes([0xF5, kind, a, b, c, d])


DUMP1 = sysex(dump_payload(IMAGE, 1))
write("session_messages", "identify-and-read", bytes([0x00]) + identity_reply(1) + passes(1) + DUMP1 + passes(1, 40))
write("session_messages", "identity-wrong-then-right",
      bytes([0x00]) + sysex(bytes([0x7E, 0x10, 0x06, 0x02, 0x42, 0x51, 0x01, 0, 0, 1, 0, 2, 0]))
      + identity_reply(1) + passes(1) + sysex(dump_payload(IMAGE, 1)[:-3]) + DUMP1 + passes(1))
write("session_messages", "channel-16-read", bytes([0xF1]) + sysex(dump_payload(IMAGE, 16)) + passes(1, 200))
write("session_messages", "hardware-knobs",
      bytes([0x02]) + bytes([0xB0, 43, 64, 44, 10, 63, 5, 45, 100, 98, 127, 6, 100, 1, 64, 2, 10])
      + bytes([0xE0, 0, 64]) + passes(1, 20) + DUMP1 + passes(1))
write("session_messages", "knob-sends-readback",
      bytes([0x02]) + request(4, 1, 30) + request(4, 5, 12) + passes(2, 35) + DUMP1 + passes(1, 160))
write("session_messages", "buffer-edit-write",
      bytes([0x02]) + request(3, 0, 164 + 3, 0xFF, 0xB1) + passes(1, 25) + DUMP1 + passes(1, 20) + DUMP1 + passes(1))
write("session_messages", "program-change",
      bytes([0x02]) + request(2, 0, 42) + passes(1, 25) + DUMP1 + passes(1, 20) + DUMP1 + passes(1)
      + bytes([0xB0, 32, 1, 0xC0, 5]) + passes(1, 20) + DUMP1 + passes(1))
write("session_messages", "live-midi-and-steps",
      bytes([0x02]) + request(6, 0, 60) + request(6, 3, 100) + request(7, 1, 0)
      + bytes([0x90, 60, 100, 62, 90, 0x80, 60, 0]) + passes(1, 25) + DUMP1 + passes(1, 20) + DUMP1 + passes(1))
write("session_messages", "transport-and-clock",
      bytes([0x02]) + request(5, 1) + passes(1, 20) + bytes([0xFA]) + bytes([0xF8] * 24) + bytes([0xFC])
      + request(5, 0) + passes(1))
write("session_messages", "input-flood",
      bytes([0x02]) + bytes([0xF9]) + bytes([0xB0, 43, 1]) + bytes([43, 2] * 300) + bytes([0xFE, 0xF8] * 10) + passes(1))
write("session_messages", "unplug", bytes([0x02]) + request(10, 0) + passes(130) + request(10, 1) + request(11, 0)
      + passes(1) + identity_reply(1) + passes(1))
write("session_messages", "no-reply", bytes([0x00]) + passes(255, 255) + request(11, 0) + passes(1))

# processor_state: saved states as the processor writes them ("VC2!", length,
# XML, zero), with the parameter ids of the real table.
table = open(os.path.join(ROOT, "plugin", "Source", "model", "ParameterTable.cpp")).read()
ids = re.findall(r'"(program\.[a-z0-9_]+)"', table)
ids = list(dict.fromkeys(ids))
assert len(ids) == 92, len(ids)

JUCE_B64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(JUCE_B64[(bits >> (6 * i)) & 63] for i in range(chars)))


def state(tag="XDKestroState", schema="1", patch="", value=lambda i: 0, entries=None):
    if entries is None:
        entries = [(pid, "%d" % value(i)) for i, pid in enumerate(ids)]
    params = "".join('<PARAM id="%s" value="%s"/>' % entry for entry in entries)
    schema_attr = ' schema="%s"' % schema if schema is not None else ""
    xml = '<?xml version="1.0" encoding="UTF-8"?> <%s%s lastReadPatch="%s">%s</%s>' % (
        tag, schema_attr, patch, params, tag)
    text = xml.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(text)) + text + b"\x00"


write("processor_state", "state-before-read", state())
write("processor_state", "state-after-read", state(patch=juce_base64(IMAGE), value=lambda i: i % 5))
write("processor_state", "state-no-schema", state(schema=None, value=lambda i: 1))
write("processor_state", "state-schema-2", state(schema="2"))
write("processor_state", "state-other-case", state(tag="xdkestrostate"))
# Found by fuzzing: a program text with a control character was kept and saved
# as an escape that did not read back the same.
PATCH = juce_base64(IMAGE)
write("processor_state", "patch-with-control-character", state(patch=PATCH[:700] + "&#1;" + PATCH[701:]))
# A parameter named twice, one named nowhere, and entries of no parameter: the
# first entry counts, a missing one takes its default, the rest is dropped.
ALL_ONE = [(pid, "1.0") for pid in ids]
write("processor_state", "param-named-twice", state(entries=ALL_ONE + [("program.vpm_param6", "100.0")]))
write("processor_state", "param-missing",
      state(entries=[entry for entry in ALL_ONE if entry[0] != "program.program_level"]))
write("processor_state", "param-unknown-and-foreign",
      state(entries=[("program.no_such_parameter", "5")] + ALL_ONE + [("Program.Cutoff", "900")]))

# session_scenarios: four bytes a step: the action (its number in
# ScenarioDriver::Action, modulo their count), two bytes of detail, and the wait
# (an index into the driver's table of waits, from 0 to 1500 ms).
A = {name: n for n, name in enumerate(
    "knob joystick joystick_released master_volume step motion_mode rest tempo octave backup play rec "
    "encoder program_dialog read disconnect connect save_state restore_state host_note host_sustain "
    "synth_knob synth_program synth_start synth_stop synth_clock synth_note replies_late reply_dropped "
    "replies_malformed replies_healed cable_pulled cable_replugged folder_unwritable folder_blocked "
    "folder_missing folder_healed synth_around_dump cable_delay synth_echo type_and_dependent "
    "encoder_during_change".split())}


def steps(*items):
    return b"".join(bytes([A[name], a, b, wait]) for name, a, b, wait in items)


write("session_scenarios", "knobs-and-read",
      steps(("knob", 3, 200, 4), ("knob", 9, 10, 6), ("synth_knob", 0, 90, 5), ("read", 0, 0, 7),
            ("joystick", 200, 40, 4), ("joystick_released", 0, 0, 6), ("master_volume", 90, 3, 8)))
write("session_scenarios", "program-change-and-backup",
      steps(("encoder", 4, 0, 9), ("backup", 0, 0, 8), ("program_dialog", 0, 49, 9),
            ("synth_program", 0, 120, 9), ("backup", 0, 0, 9)))
write("session_scenarios", "write-transport-and-notes",
      steps(("step", 3, 0, 5), ("tempo", 4, 10, 7), ("octave", 1, 0, 9), ("play", 0, 0, 9),
            ("host_note", 24, 100, 5), ("host_sustain", 0, 0, 6), ("rec", 0, 0, 5), ("synth_note", 5, 80, 8),
            ("play", 0, 0, 9)))
write("session_scenarios", "replies-cable-and-folder",
      steps(("replies_late", 2, 0, 4), ("read", 0, 0, 9), ("reply_dropped", 0, 0, 3), ("read", 0, 0, 11),
            ("folder_missing", 0, 0, 3), ("step", 1, 0, 9), ("cable_pulled", 0, 0, 10),
            ("cable_replugged", 0, 0, 2), ("connect", 0, 0, 9), ("restore_state", 0, 0, 6), ("connect", 0, 0, 9)))
# Messages landing with a dump (a: 0-3 knob, program, Start, Stop, plus 4 for
# after it), a slow cable and the synthesizer's echo.
write("session_scenarios", "crowded-dumps-and-slow-cable",
      steps(("synth_around_dump", 4, 30, 0), ("step", 2, 0, 9), ("synth_around_dump", 5, 49, 0), ("encoder", 4, 0, 9),
            ("synth_around_dump", 6, 0, 0), ("encoder", 5, 0, 9), ("cable_delay", 4, 0, 2), ("synth_echo", 0, 0, 2),
            ("knob", 3, 200, 1), ("synth_knob", 0, 90, 1), ("synth_start", 0, 0, 1), ("play", 0, 0, 9),
            ("tempo", 4, 10, 9)))
# Type rows with their dependent rows, plain, after Read XD and during a write
# (a: bit 0 effect or engine, a / 2 % 3 how, a / 6 the type); the encoder
# turned twice while a change is under way.
write("session_scenarios", "types-dependents-and-encoder",
      steps(("type_and_dependent", 24, 90, 8), ("type_and_dependent", 26, 200, 8), ("type_and_dependent", 28, 9, 9),
            ("type_and_dependent", 13, 120, 9), ("encoder_during_change", 4 + 6 * 3, 1, 9),
            ("encoder_during_change", 5 + 6 * 7, 0, 9)))
