/*
 * Defines the parameter table the model indexes by row, along with the names and CC value lists of
 * choice parameters. Each row gives a value range, a default, a CC number and an NRPN number (−1
 * for none), a byte offset and width, a bit count, and for choice rows a CC list and '|'-separated
 * names. findParameterIndex turns a text id into its row with a linear scan. The controller
 * mapping relies on these offsets: the rows sharing CC 103, 54, 104 or 96 sit at consecutive
 * offsets that a type value selects.
 */
#include "model/ParameterTable.h"

namespace
{
// Names of the values, in value order from the row's minValue.
constexpr const char* kVoiceModesNames = "ARP LATCH|ARP|CHORD|UNISON|POLY";
// Each list has one name per value, so its name count equals maxValue − minValue + 1 for every row
// that uses it. Here that means three waves for the VCO 1, VCO 2 and LFO wave rows, whose values
// run from 0 to 2.
constexpr const char* kWavesNames = "SQR|TRI|SAW";
// Four names, used by the two VCO octave rows (0 to 3, with a CC list) and by multi octave, which
// is sent only by NRPN.
constexpr const char* kOctavesNames = "16'|8'|4'|2'";
// Used both by rows sent as CC with a two-entry list, such as sync and the effect switches, and by
// NRPN-only rows such as EG legato.
constexpr const char* kOffOnNames = "Off|On";
// The multi type value picks which rows CC 103, 54 and 104 address. With 0, CC 103 goes to the row
// at offset 39, CC 54 to offset 42, and CC 104 to offset 48.
constexpr const char* kMultiTypesNames = "NOISE|VPM|USER";
// Four names for select noise, whose CC list has four entries.
constexpr const char* kNoiseTypesNames = "HIGH|LOW|PEAK|DECIM";
// Sixteen names, matching the 0 to 15 range of select vpm and its 16-entry CC list.
constexpr const char* kVpmTypesNames = "SIN1|SIN2|SIN3|SIN4|SAW1|SAW2|SQU1|SQU2|FAT1|FAT2|AIR1|AIR2|DECAY1|DECAY2|CREEP|THROAT";
// Shared by the user select row and the mod FX user row, both ranging from 0 to 15.
constexpr const char* kUserSlotsNames = "USER1|USER2|USER3|USER4|USER5|USER6|USER7|USER8|USER9|USER10|USER11|USER12|USER13|USER14|USER15|USER16";
// Used by cutoff drive and cutoff keyboard track, both ranging from 0 to 2.
constexpr const char* kPercentStepsNames = "0%|50%|100%";
// Three names for EG target, whose CC list has three entries.
constexpr const char* kEgTargetsNames = "CUTOFF|PITCH2|PITCH";
// Three names for LFO mode.
constexpr const char* kLfoModesNames = "1-SHOT|NORMAL|BPM";
// Three names for LFO target.
constexpr const char* kLfoTargetsNames = "CUTOFF|SHAPE|PITCH";
// This is the only list used by a row with minimum 1: a mod FX type of 1 names CHORUS and 5 names
// USER. That value plus 89 is the offset of the row CC 96 addresses, so 1 picks offset 90.
constexpr const char* kModFxTypesNames = "CHORUS|ENSEMBLE|PHASER|FLANGER|USER";
// Eight names for the chorus row, paired with the eight-entry CC list.
constexpr const char* kChorusTypesNames = "STEREO|LIGHT|DEEP|TRIPHASE|HARMONIC|MONO|FEEDBACK|VIBRATO";
// Three names for the ensemble row, whose CC list has three entries.
constexpr const char* kEnsembleTypesNames = "STEREO|LIGHT|MONO";
// Eight names for the phaser row.
constexpr const char* kPhaserTypesNames = "STEREO|FAST|ORANGE|SMALL|SMALL RESO|BLACK|FORMANT|TWINKLE";
// Eight names for the flanger row.
constexpr const char* kFlangerTypesNames = "STEREO|LIGHT|MONO|HIGH SWEEP|MID SWEEP|PAN SWEEP|MONO SWEEP|TRIPHASE";
// Twenty names for delay sub type, whose values run from 0 to 19.
constexpr const char* kDelayTypesNames = "STEREO|MONO|PING PONG|HIPASS|TAPE|ONE TAP|STEREO BPM|MONO BPM|PING BPM|HIPASS BPM|TAPE BPM|DOUBLING|USER1|USER2|USER3|USER4|USER5|USER6|USER7|USER8";
// Eighteen names for reverb sub type, whose values run from 0 to 17.
constexpr const char* kReverbTypesNames = "HALL|SMOOTH|ARENA|PLATE|ROOM|EARLY REF|SPACE|RISER|SUBMARINE|HORROR|USER1|USER2|USER3|USER4|USER5|USER6|USER7|USER8";
// Twenty-nine names for the four assign rows, whose values run from 0 to 28. These rows have no
// CC, so their values travel only by NRPN.
constexpr const char* kAssignTargetsNames = "GATE TIME|PORTAMENTO|V.M DEPTH|VCO1 PITCH|VCO1 SHAPE|VCO2 PITCH|VCO2 SHAPE|CROSS MOD|MULTI SHAPE|VCO1 LEVEL|VCO2 LEVEL|MULTI LEVEL|CUTOFF|RESONANCE|A.EG ATTACK|A.EG DECAY|A.EG SUSTAIN|A.EG RELEASE|EG ATTACK|EG DECAY|EG INT|LFO RATE|LFO INT|MOD FX SPEED|MOD FX DEPTH|REVERB TIME|REVERB DEPTH|DELAY TIME|DELAY DEPTH";
// Three names for CV in mode, which is reachable only by NRPN.
constexpr const char* kCvModesNames = "Modulation|CV/Gate(+)|CV/Gate(-)";
// Four names for LFO target osc, which is reachable only by NRPN.
constexpr const char* kLfoOscTargetsNames = "ALL|VCO1+VCO2|VCO2|MULTI";
// Two names for multi routing, which is reachable only by NRPN.
constexpr const char* kRoutingsNames = "Pre VCF|Post VCF";
// Two names for portamento mode, which is reachable only by NRPN.
constexpr const char* kAutoOnNames = "Auto|On";

// CC values of the choices. Table data from the synthesizer, not a formula:
// the last entry is always 127 and some lists are spaced unevenly.
constexpr int kV2Cc[] = { 0, 127 };
// Each CC list's length must equal the number of values of the rows using it, because outgoing
// values index it by value − minValue. For example, an incoming CC 32 ties between 0 and 64 and
// goes to value 0, while CC 96 is nearer 127 and gives 2.
constexpr int kV3Cc[] = { 0, 64, 127 };
// Evenly spaced by 42 except for the last step to 127; CC 21 ties between 0 and 42 and gives value
// 0.
constexpr int kV4Cc[] = { 0, 42, 84, 127 };
// Used only by mod FX type, whose values 1 to 5 map to entries 0 to 4, so value 3 sends 64.
constexpr int kV5Cc[] = { 0, 38, 64, 84, 127 };
// The last step, from 96 to 127, is wider, so incoming CC 111 still gives value 6 and CC 112 gives
// 7.
constexpr int kV8Cc[] = { 0, 16, 32, 48, 64, 80, 96, 127 };
// Spaced by 8 up to 112 and then 127, so incoming CC 120 is nearer 127 and gives value 15.
constexpr int kV16Cc[] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 127 };
// The reverb list: incoming CC 68 lies 4 from 64 and 4 from 72, and the tie goes to 64, which is
// value 9.
constexpr int kV18Cc[] = { 0, 8, 15, 22, 29, 36, 43, 50, 57, 64, 72, 79, 86, 93, 100, 107, 117, 127 };
// The delay list has 20 entries, so delay value 19 sends 127.
constexpr int kV20Cc[] = { 0, 7, 13, 20, 26, 32, 39, 45, 52, 58, 64, 71, 77, 84, 90, 96, 103, 109, 116, 127 };
} // namespace

// Rows 0 to 2 come first; from row 3 on the rows follow their byte offsets.
// Fields: id, name, max, default, CC, NRPN, offset, width, min, bits, CC values, names.
constexpr std::array<ParameterSpec, kParameterCount> kParameterTable { {
    /*  0 */ { "program.cutoff", "Cutoff", 1023, 0, 43, -1, 60, 2, 0, 10, {}, "" },
    /*  1 */ { "program.resonance", "Resonance", 1023, 0, 44, -1, 62, 2, 0, 10, {}, "" },
    /*  2 */ { "program.program_level", "Program Level", 120, 90, -1, 63, 135, 1, 0, 7, {}, "" },
    /*  3 */ { "program.portamento", "Portamento", 127, 0, 5, -1, 17, 1, 0, 7, {}, "" },
    /*  4 */ { "program.voice_mode_depth", "Voice Mode Depth", 1023, 0, 27, -1, 19, 2, 0, 10, {}, "" },
    /*  5 */ { "program.voice_mode_type", "Voice Mode Type", 4, 0, -1, 16, 21, 1, 0, 7, {}, kVoiceModesNames },
    /*  6 */ { "program.vco_1_wave", "VCO 1 Wave", 2, 0, 50, -1, 22, 1, 0, 7, kV3Cc, kWavesNames },
    /*  7 */ { "program.vco_1_octave", "VCO 1 Octave", 3, 0, 48, -1, 23, 1, 0, 7, kV4Cc, kOctavesNames },
    /*  8 */ { "program.vco_1_pitch", "VCO 1 Pitch", 1023, 512, 34, -1, 24, 2, 0, 10, {}, "" },
    /*  9 */ { "program.vco_1_shape", "VCO 1 Shape", 1023, 0, 36, -1, 26, 2, 0, 10, {}, "" },
    /* 10 */ { "program.vco_2_wave", "VCO 2 Wave", 2, 0, 51, -1, 28, 1, 0, 7, kV3Cc, kWavesNames },
    /* 11 */ { "program.vco_2_octave", "VCO 2 Octave", 3, 0, 49, -1, 29, 1, 0, 7, kV4Cc, kOctavesNames },
    /* 12 */ { "program.vco_2_pitch", "VCO 2 Pitch", 1023, 512, 35, -1, 30, 2, 0, 10, {}, "" },
    /* 13 */ { "program.vco_2_shape", "VCO 2 Shape", 1023, 0, 37, -1, 32, 2, 0, 10, {}, "" },
    /* 14 */ { "program.sync", "Sync", 1, 0, 80, -1, 34, 1, 0, 7, kV2Cc, kOffOnNames },
    /* 15 */ { "program.ring", "Ring", 1, 0, 81, -1, 35, 1, 0, 7, kV2Cc, kOffOnNames },
    /* 16 */ { "program.cross_mod_depth", "Cross Mod Depth", 1023, 0, 41, -1, 36, 2, 0, 10, {}, "" },
    /* 17 */ { "program.multi_type", "Multi Type", 2, 0, 53, -1, 38, 1, 0, 7, kV3Cc, kMultiTypesNames },
    /* 18 */ { "program.select_noise", "Select Noise", 3, 0, 103, 17, 39, 1, 0, 7, kV4Cc, kNoiseTypesNames },
    /* 19 */ { "program.select_vpm", "Select Vpm", 15, 0, 103, 18, 40, 1, 0, 7, kV16Cc, kVpmTypesNames },
    /* 20 */ { "program.select_user", "Select User", 15, 0, 103, 19, 41, 1, 0, 7, kV16Cc, kUserSlotsNames },
    /* 21 */ { "program.shape_noise", "Shape Noise", 1023, 0, 54, 20, 42, 2, 0, 10, {}, "" },
    /* 22 */ { "program.shape_vpm", "Shape Vpm", 1023, 0, 54, 21, 44, 2, 0, 10, {}, "" },
    /* 23 */ { "program.shape_user", "Shape User", 1023, 0, 54, 22, 46, 2, 0, 10, {}, "" },
    /* 24 */ { "program.shift_shape_noise", "Shift Shape Noise", 1023, 0, 104, 23, 48, 2, 0, 10, {}, "" },
    /* 25 */ { "program.shift_shape_vpm", "Shift Shape Vpm", 1023, 0, 104, 24, 50, 2, 0, 10, {}, "" },
    /* 26 */ { "program.shift_shape_user", "Shift Shape User", 1023, 0, 104, 25, 52, 2, 0, 10, {}, "" },
    /* 27 */ { "program.vco1_level", "VCO1 Level", 1023, 0, 39, -1, 54, 2, 0, 10, {}, "" },
    /* 28 */ { "program.vco2_level", "VCO2 Level", 1023, 0, 40, -1, 56, 2, 0, 10, {}, "" },
    /* 29 */ { "program.multi_level", "Multi Level", 1023, 0, 33, -1, 58, 2, 0, 10, {}, "" },
    /* 30 */ { "program.cutoff_drive", "Cutoff Drive", 2, 0, 84, -1, 64, 1, 0, 7, kV3Cc, kPercentStepsNames },
    /* 31 */ { "program.cutoff_keyboard_track", "Cutoff Keyboard Track", 2, 0, 83, -1, 65, 1, 0, 7, kV3Cc, kPercentStepsNames },
    /* 32 */ { "program.amp_eg_attack", "Amp EG Attack", 1023, 0, 16, -1, 66, 2, 0, 10, {}, "" },
    /* 33 */ { "program.amp_eg_decay", "Amp EG Decay", 1023, 0, 17, -1, 68, 2, 0, 10, {}, "" },
    /* 34 */ { "program.amp_eg_sustain", "Amp EG Sustain", 1023, 0, 18, -1, 70, 2, 0, 10, {}, "" },
    /* 35 */ { "program.amp_eg_release", "Amp EG Release", 1023, 0, 19, -1, 72, 2, 0, 10, {}, "" },
    /* 36 */ { "program.eg_attack", "EG Attack", 1023, 0, 20, -1, 74, 2, 0, 10, {}, "" },
    /* 37 */ { "program.eg_decay", "EG Decay", 1023, 0, 21, -1, 76, 2, 0, 10, {}, "" },
    /* 38 */ { "program.eg_int", "EG Int", 1023, 512, 22, -1, 78, 2, 0, 10, {}, "" },
    /* 39 */ { "program.eg_target", "EG Target", 2, 0, 23, -1, 80, 1, 0, 7, kV3Cc, kEgTargetsNames },
    /* 40 */ { "program.lfo_wave", "LFO Wave", 2, 0, 57, -1, 81, 1, 0, 7, kV3Cc, kWavesNames },
    /* 41 */ { "program.lfo_mode", "LFO Mode", 2, 0, 58, -1, 82, 1, 0, 7, kV3Cc, kLfoModesNames },
    /* 42 */ { "program.lfo_rate", "LFO Rate", 1023, 0, 24, -1, 83, 2, 0, 10, {}, "" },
    /* 43 */ { "program.lfo_int", "LFO Int", 1023, 512, 26, -1, 85, 2, 0, 10, {}, "" },
    /* 44 */ { "program.lfo_target", "LFO Target", 2, 0, 56, -1, 87, 1, 0, 7, kV3Cc, kLfoTargetsNames },
    /* 45 */ { "program.mod_fx_on_off", "Mod FX On/Off", 1, 0, 92, -1, 88, 1, 0, 7, kV2Cc, kOffOnNames },
    /* 46 */ { "program.mod_fx_type", "Mod FX Type", 5, 1, 88, -1, 89, 1, 1, 7, kV5Cc, kModFxTypesNames },
    /* 47 */ { "program.mod_fx_chorus", "Mod FX Chorus", 7, 0, 96, -1, 90, 1, 0, 7, kV8Cc, kChorusTypesNames },
    /* 48 */ { "program.mod_fx_ensemble", "Mod FX Ensemble", 2, 0, 96, -1, 91, 1, 0, 7, kV3Cc, kEnsembleTypesNames },
    /* 49 */ { "program.mod_fx_phaser", "Mod FX Phaser", 7, 0, 96, -1, 92, 1, 0, 7, kV8Cc, kPhaserTypesNames },
    /* 50 */ { "program.mod_fx_flanger", "Mod FX Flanger", 7, 0, 96, -1, 93, 1, 0, 7, kV8Cc, kFlangerTypesNames },
    /* 51 */ { "program.mod_fx_user", "Mod FX User", 15, 0, 96, -1, 94, 1, 0, 7, kV16Cc, kUserSlotsNames },
    /* 52 */ { "program.mod_fx_time", "Mod FX Time", 1023, 0, 28, -1, 95, 2, 0, 10, {}, "" },
    /* 53 */ { "program.mod_fx_depth", "Mod FX Depth", 1023, 0, 29, -1, 97, 2, 0, 10, {}, "" },
    /* 54 */ { "program.delay_on_off", "Delay On/Off", 1, 0, 93, -1, 99, 1, 0, 7, kV2Cc, kOffOnNames },
    /* 55 */ { "program.delay_sub_type", "Delay Sub Type", 19, 0, 89, -1, 100, 1, 0, 7, kV20Cc, kDelayTypesNames },
    /* 56 */ { "program.delay_time", "Delay Time", 1023, 0, 105, -1, 101, 2, 0, 10, {}, "" },
    /* 57 */ { "program.delay_depth", "Delay Depth", 1023, 0, 106, -1, 103, 2, 0, 10, {}, "" },
    /* 58 */ { "program.reverb_on_off", "Reverb On/Off", 1, 0, 94, -1, 105, 1, 0, 7, kV2Cc, kOffOnNames },
    /* 59 */ { "program.reverb_sub_type", "Reverb Sub Type", 17, 0, 90, -1, 106, 1, 0, 7, kV18Cc, kReverbTypesNames },
    /* 60 */ { "program.reverb_time", "Reverb Time", 1023, 0, 108, -1, 107, 2, 0, 10, {}, "" },
    /* 61 */ { "program.reverb_depth", "Reverb Depth", 1023, 0, 109, -1, 109, 2, 0, 10, {}, "" },
    /* 62 */ { "program.bend_range_plus", "Bend Range (+)", 12, 0, -1, 32, 111, 1, 0, 7, {}, "" },
    /* 63 */ { "program.bend_range_minus", "Bend Range (-)", 12, 0, -1, 33, 112, 1, 0, 7, {}, "" },
    /* 64 */ { "program.joystick_assign_plus", "Joystick Assign (+)", 28, 0, -1, 34, 113, 1, 0, 7, {}, kAssignTargetsNames },
    /* 65 */ { "program.joystick_range_plus", "Joystick Range (+)", 200, 0, -1, 35, 114, 1, 0, 8, {}, "" },
    /* 66 */ { "program.joystick_assign_minus", "Joystick Assign (-)", 28, 0, -1, 36, 115, 1, 0, 7, {}, kAssignTargetsNames },
    /* 67 */ { "program.joystick_range_minus", "Joystick Range (-)", 200, 0, -1, 37, 116, 1, 0, 8, {}, "" },
    /* 68 */ { "program.cv_in_mode", "Cv In Mode", 2, 0, -1, 40, 117, 1, 0, 7, {}, kCvModesNames },
    /* 69 */ { "program.cv_in_1_assign_plus", "Cv In 1 Assign (+)", 28, 0, -1, 41, 118, 1, 0, 7, {}, kAssignTargetsNames },
    /* 70 */ { "program.cv_in_1_range_plus", "Cv In 1 Range (+)", 200, 0, -1, 42, 119, 1, 0, 8, {}, "" },
    /* 71 */ { "program.cv_in_2_assign_minus", "Cv In 2 Assign (-)", 28, 0, -1, 43, 120, 1, 0, 7, {}, kAssignTargetsNames },
    /* 72 */ { "program.cv_in_2_range_minus", "Cv In 2 Range (-)", 200, 0, -1, 44, 121, 1, 0, 8, {}, "" },
    /* 73 */ { "program.scale_key", "Scale Key", 24, 0, -1, 49, 123, 1, 0, 7, {}, "" },
    /* 74 */ { "program.program_tuning", "Program Tuning", 100, 0, -1, 50, 124, 1, 0, 7, {}, "" },
    /* 75 */ { "program.lfo_key_sync", "LFO Key Sync", 1, 0, -1, 52, 125, 1, 0, 7, {}, kOffOnNames },
    /* 76 */ { "program.lfo_voice_sync", "LFO Voice Sync", 1, 0, -1, 53, 126, 1, 0, 7, {}, kOffOnNames },
    /* 77 */ { "program.lfo_target_osc", "LFO Target Osc", 3, 0, -1, 54, 127, 1, 0, 7, {}, kLfoOscTargetsNames },
    /* 78 */ { "program.cutoff_velocity", "EG Velocity (Table Alias: Cutoff Velocity)", 127, 0, -1, 56, 128, 1, 0, 7, {}, "" },
    /* 79 */ { "program.amp_velocity", "Amp Velocity", 127, 0, -1, 57, 129, 1, 0, 7, {}, "" },
    /* 80 */ { "program.multi_octave", "Multi Octave", 3, 0, -1, 58, 130, 1, 0, 7, {}, kOctavesNames },
    /* 81 */ { "program.multi_routing", "Multi Routing", 1, 0, -1, 59, 131, 1, 0, 7, {}, kRoutingsNames },
    /* 82 */ { "program.eg_legato", "EG Legato", 1, 0, -1, 60, 132, 1, 0, 7, {}, kOffOnNames },
    /* 83 */ { "program.portamento_mode", "Portamento Mode", 1, 0, -1, 61, 133, 1, 0, 7, {}, kAutoOnNames },
    /* 84 */ { "program.portamento_bpm_sync", "Portamento Bpm Sync", 1, 0, -1, 62, 134, 1, 0, 7, {}, kOffOnNames },
    /* 85 */ { "program.vpm_param1", "Vpm Parameter 1 (Feedback)", 200, 100, -1, 64, 136, 1, 0, 8, {}, "" },
    /* 86 */ { "program.vpm_param2", "Vpm Parameter 2 (Noise Depth)", 200, 100, -1, 65, 137, 1, 0, 8, {}, "" },
    /* 87 */ { "program.vpm_param3", "Vpm Parameter 3 (Shape Mod Int)", 200, 100, -1, 66, 138, 1, 0, 8, {}, "" },
    /* 88 */ { "program.vpm_param4", "Vpm Parameter 4 (Mod Attack)", 200, 100, -1, 67, 139, 1, 0, 8, {}, "" },
    /* 89 */ { "program.vpm_param5", "Vpm Parameter 5 (Mod Decay)", 200, 100, -1, 68, 140, 1, 0, 8, {}, "" },
    /* 90 */ { "program.vpm_param6", "Vpm Parameter 6 (Mod Key Track)", 200, 100, -1, 69, 141, 1, 0, 8, {}, "" },
    /* 91 */ { "program.program_transpose", "Program Transpose", 25, 1, -1, 80, 150, 1, 1, 7, {}, "" },
} };

// Compares the string_view with each row's id in table order and returns the first row that
// matches.
int findParameterIndex (std::string_view id)
{
    for (int row = 0; row < kParameterCount; ++row)
        if (id == kParameterTable[(std::size_t) row].id)
            return row;

    // Unknown ids give −1, which callers must check before using the result as an index.
    return -1;
}
