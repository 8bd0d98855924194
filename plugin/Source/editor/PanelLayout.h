#pragma once

// Where everything sits on the panel. The editor places its controls and paints
// its lights from these numbers, and the panel picture is drawn from the same
// numbers, so a printed legend always lines up with the control it names.
// Plain data and arithmetic: no JUCE here.
//
// Two frames are used. Design units: the editor's canvas, designWidth wide, scaled
// by s = editor width / designWidth. Picture units: the picture's own pixels; the
// picture fills the design rectangle (0, pictureTop, pictureWidth, pictureHeight),
// so design y = picture y + pictureTop. Every rectangle below says which frame it
// is in.

#include <array>
#include <cmath>
#include <cstddef>

namespace PanelLayout
{

constexpr int designWidth = 1868;
constexpr int pictureTop = 72;
constexpr int pictureWidth = 1868;
constexpr int pictureHeight = 647;

struct Rect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    constexpr float right() const { return x + width; }
    constexpr float bottom() const { return y + height; }
    constexpr float centreX() const { return x + width * 0.5f; }
    constexpr float centreY() const { return y + height * 0.5f; }
};

struct Point
{
    float x = 0.0f, y = 0.0f;
};

constexpr Rect designToPicture (Rect r) { return { r.x, r.y - (float) pictureTop, r.width, r.height }; }
constexpr Rect pictureToDesign (Rect r) { return { r.x, r.y + (float) pictureTop, r.width, r.height }; }

//==============================================================================
// The 39 parameter controls, in the editor's creation order.

enum class KnobKind
{
    knob,        // rotary slider bound to one parameter
    leverSwitch, // vertical lever, one position per choice
    reboundKnob  // rotary slider whose parameter follows the engine, SHIFT or the effect bank
};

// A lever's printed position names, lowest value first (the lowest value is the
// lowest lever position). Empty when the legend sits elsewhere (lights beside it).
struct LeverPositions
{
    std::array<const char*, 5> names {};
    int count = 0;
};

// Which side of its lever a lever's position names are printed on; shared means the
// names printed beside the lever before it in the table serve both levers.
enum class LegendSide
{
    right,
    left,
    shared
};

struct KnobSpec
{
    const char* parameterId;
    int row;
    KnobKind kind;
    Rect rect;            // picture units
    const char* label;    // legend printed on the picture, under the control
    LeverPositions positions {};
    LegendSide positionSide = LegendSide::right;
    int octaveLightsOf = -1;   // the VCO (0 or 1) whose octave lights name this lever's positions
};

namespace positions
{
    constexpr LeverPositions none {};
    constexpr LeverPositions waves { { "SQR", "TRI", "SAW" }, 3 };
    constexpr LeverPositions offOn { { "OFF", "ON" }, 2 };
    constexpr LeverPositions multiTypes { { "NOISE", "VPM", "USER" }, 3 };
    constexpr LeverPositions percentSteps { { "0%", "50%", "100%" }, 3 };
    constexpr LeverPositions lfoModes { { "1-SHOT", "NORMAL", "BPM" }, 3 };
    constexpr LeverPositions egTargets { { "CUTOFF", "PITCH 2", "PITCH" }, 3 };
    constexpr LeverPositions lfoTargets { { "CUTOFF", "SHAPE", "PITCH" }, 3 };
}

constexpr std::array<KnobSpec, 39> knobTable {{
    { "program.portamento",            3,  KnobKind::knob, { 175.0f, 77.0f, 70.0f, 70.0f }, "PORTAMENTO" },
    { "program.voice_mode_depth",      4,  KnobKind::knob, { 175.0f, 195.0f, 70.0f, 70.0f }, "MODE DEPTH" },
    { "program.vco_1_pitch",           8,  KnobKind::knob, { 443.0f, 76.0f, 70.0f, 70.0f }, "PITCH" },
    { "program.vco_1_shape",           9,  KnobKind::knob, { 559.0f, 76.0f, 70.0f, 70.0f }, "SHAPE" },
    { "program.vco_2_pitch",           12, KnobKind::knob, { 443.0f, 192.0f, 70.0f, 70.0f }, "PITCH" },
    { "program.vco_2_shape",           13, KnobKind::knob, { 559.0f, 192.0f, 70.0f, 70.0f }, "SHAPE" },
    { "program.cross_mod_depth",       16, KnobKind::knob, { 684.0f, 192.0f, 70.0f, 70.0f }, "CROSS MOD" },
    { "program.vco1_level",            27, KnobKind::knob, { 795.0f, 76.0f, 70.0f, 70.0f }, "VCO 1" },
    { "program.vco2_level",            28, KnobKind::knob, { 795.0f, 192.0f, 70.0f, 70.0f }, "VCO 2" },
    { "program.multi_level",           29, KnobKind::knob, { 795.0f, 321.0f, 70.0f, 70.0f }, "MULTI" },
    { "program.cutoff",                0,  KnobKind::knob, { 909.5f, 69.5f, 83.0f, 83.0f }, "CUTOFF" },
    { "program.resonance",             1,  KnobKind::knob, { 914.0f, 190.0f, 74.0f, 74.0f }, "RESONANCE" },
    { "program.amp_eg_attack",         32, KnobKind::knob, { 1031.0f, 76.0f, 70.0f, 70.0f }, "ATTACK" },
    { "program.amp_eg_decay",          33, KnobKind::knob, { 1152.0f, 76.0f, 70.0f, 70.0f }, "DECAY" },
    { "program.amp_eg_sustain",        34, KnobKind::knob, { 1270.0f, 76.0f, 70.0f, 70.0f }, "SUSTAIN" },
    { "program.amp_eg_release",        35, KnobKind::knob, { 1389.0f, 76.0f, 70.0f, 70.0f }, "RELEASE" },
    { "program.eg_attack",             36, KnobKind::knob, { 1031.0f, 192.0f, 70.0f, 70.0f }, "ATTACK" },
    { "program.eg_decay",              37, KnobKind::knob, { 1152.0f, 192.0f, 70.0f, 70.0f }, "DECAY" },
    { "program.eg_int",                38, KnobKind::knob, { 1270.0f, 192.0f, 70.0f, 70.0f }, "EG INT" },
    { "program.lfo_rate",              42, KnobKind::knob, { 1152.0f, 321.0f, 70.0f, 70.0f }, "RATE" },
    { "program.lfo_int",               43, KnobKind::knob, { 1270.0f, 321.0f, 70.0f, 70.0f }, "INT" },
    { "program.vco_1_wave",            6,  KnobKind::leverSwitch, { 267.0f, 76.0f, 52.0f, 82.0f }, "WAVE", positions::waves },
    { "program.vco_1_octave",          7,  KnobKind::leverSwitch, { 328.0f, 76.0f, 52.0f, 82.0f }, "OCTAVE", positions::none, LegendSide::right, 0 },
    { "program.vco_2_wave",            10, KnobKind::leverSwitch, { 267.0f, 193.0f, 52.0f, 81.0f }, "WAVE", positions::waves },
    { "program.vco_2_octave",          11, KnobKind::leverSwitch, { 328.0f, 193.0f, 52.0f, 81.0f }, "OCTAVE", positions::none, LegendSide::right, 1 },
    { "program.sync",                  14, KnobKind::leverSwitch, { 659.0f, 78.0f, 52.0f, 77.0f }, "SYNC", positions::offOn },
    { "program.ring",                  15, KnobKind::leverSwitch, { 717.0f, 78.0f, 52.0f, 77.0f }, "RING", positions::offOn, LegendSide::shared },
    { "program.multi_type",            17, KnobKind::leverSwitch, { 267.0f, 312.0f, 52.0f, 82.0f }, "TYPE", positions::multiTypes },
    { "program.voice_mode_type",       5,  KnobKind::leverSwitch, { 153.0f, 312.0f, 52.0f, 83.0f }, "MODE" },
    { "program.cutoff_drive",          30, KnobKind::leverSwitch, { 892.0f, 312.0f, 52.0f, 82.0f }, "DRIVE", positions::percentSteps },
    { "program.cutoff_keyboard_track", 31, KnobKind::leverSwitch, { 951.0f, 312.0f, 52.0f, 82.0f }, "KEY TRACK", positions::percentSteps, LegendSide::shared },
    { "program.lfo_wave",              40, KnobKind::leverSwitch, { 1010.0f, 312.0f, 52.0f, 82.0f }, "WAVE", positions::waves },
    { "program.lfo_mode",              41, KnobKind::leverSwitch, { 1069.0f, 312.0f, 52.0f, 82.0f }, "MODE", positions::lfoModes },
    { "program.eg_target",             39, KnobKind::leverSwitch, { 1402.0f, 194.0f, 52.0f, 80.0f }, "TARGET", positions::egTargets, LegendSide::left },
    { "program.lfo_target",            44, KnobKind::leverSwitch, { 1402.0f, 312.0f, 52.0f, 82.0f }, "TARGET", positions::lfoTargets, LegendSide::left },
    { "program.select_noise",          18, KnobKind::reboundKnob, { 561.0f, 321.0f, 70.0f, 70.0f }, "SELECT" },
    { "program.shape_noise",           21, KnobKind::reboundKnob, { 683.0f, 321.0f, 70.0f, 70.0f }, "SHAPE" },
    { "program.mod_fx_time",           52, KnobKind::reboundKnob, { 1630.0f, 79.0f, 70.0f, 70.0f }, "TIME" },
    { "program.mod_fx_depth",          53, KnobKind::reboundKnob, { 1748.0f, 79.0f, 70.0f, 70.0f }, "DEPTH" },
}};

// Indexes in knobTable (and so in the editor's knobs) of the four rebound knobs.
constexpr int selectKnobIndex = 35;
constexpr int shapeKnobIndex = 36;
constexpr int fxTimeKnobIndex = 37;
constexpr int fxDepthKnobIndex = 38;

//==============================================================================
// The four sliders that are not bound to a parameter, in creation order.
// Their rectangle is (centre - diameter / 2, diameter square) in picture units,
// except the effect bank lever, whose rectangle is replaced after creation.

struct ExtraSliderSpec
{
    const char* name;
    Point centre;          // picture units
    float diameter;
    bool replacesRect;
    Rect replacedRect;     // picture units, used when replacesRect
    const char* label;     // legend printed on the picture

    constexpr Rect rect() const
    {
        return replacesRect ? replacedRect
                            : Rect { centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter };
    }
};

constexpr ExtraSliderSpec effectBankSlider { "effectBankSlider", { 1528.0f, 116.0f }, 30.0f, true,  { 1502.0f, 77.0f, 52.0f, 78.0f }, "BANK" };
constexpr ExtraSliderSpec masterSlider     { "masterSlider",     { 94.0f, 112.0f },   74.0f, false, {}, "VOLUME" };
constexpr ExtraSliderSpec tempoSlider      { "tempoSlider",      { 94.0f, 228.0f },   70.0f, false, {}, "TEMPO" };
constexpr ExtraSliderSpec octaveSlider     { "octaveSlider",     { 94.0f, 364.0f },   62.0f, false, {}, "OCTAVE" };

constexpr std::array<ExtraSliderSpec, 4> extraSliders { effectBankSlider, masterSlider, tempoSlider, octaveSlider };

//==============================================================================
// Other children, in design units.

constexpr Rect joystickDesign { 45.0f, 503.0f, 100.0f, 96.0f };
constexpr Rect encoderDesign { 1743.0f, 261.0f, 82.0f, 82.0f };
constexpr const char* encoderLabel = "PROGRAM / VALUE";

constexpr int stepCount = 16;
constexpr float stepButtonX0 = 452.0f;
constexpr float stepButtonPitch = 61.2f;
constexpr float stepButtonY = 538.0f;
constexpr float stepButtonWidth = 57.0f;
constexpr float stepButtonHeight = 35.0f;

// Step button i (0..15); x is formed in float as 452 + 61.2 i.
constexpr Rect stepButtonDesign (int i)
{
    return { stepButtonX0 + stepButtonPitch * (float) i, stepButtonY, stepButtonWidth, stepButtonHeight };
}

struct FunctionButtonSpec
{
    const char* name;      // the button's name (its first text)
    const char* text;      // the text it shows
    Rect design;           // design units
    const char* label;     // legend printed on the picture, above the button
};

constexpr float functionButtonX0 = 1548.0f;
constexpr float functionButtonPitch = 61.5f;

constexpr std::array<FunctionButtonSpec, 9> functionButtons {{
    { "EDIT MODE",   "EDIT MODE",   { functionButtonX0 + 0.0f * functionButtonPitch, 409.0f, 54.0f, 28.0f }, "EDIT MODE" },
    { "WRITE",       "BACKUP",      { functionButtonX0 + 1.0f * functionButtonPitch, 409.0f, 54.0f, 28.0f }, "BACKUP" },
    { "EXIT",        "EXIT",        { functionButtonX0 + 2.0f * functionButtonPitch, 409.0f, 54.0f, 28.0f }, "EXIT" },
    { "SHIFT",       "SHIFT",       { functionButtonX0 + 3.0f * functionButtonPitch, 409.0f, 54.0f, 28.0f }, "SHIFT" },
    { "MOTION MODE", "MOTION MODE", { functionButtonX0 + 0.0f * functionButtonPitch, 537.0f, 54.0f, 32.0f }, "MOTION" },
    { "PLAY",        "PLAY",        { functionButtonX0 + 1.0f * functionButtonPitch, 537.0f, 54.0f, 32.0f }, "PLAY" },
    { "REC",         "REC",         { functionButtonX0 + 2.0f * functionButtonPitch, 537.0f, 54.0f, 32.0f }, "REC" },
    { "REST",        "REST",        { functionButtonX0 + 3.0f * functionButtonPitch, 537.0f, 54.0f, 32.0f }, "REST" },
    { "FX ON",       "FX ON",       { 1581.0f, 185.0f, 44.0f, 27.0f }, "FX ON" },
}};

constexpr int fxOnButtonIndex = 8;

//==============================================================================
// Lights and displays the editor paints over the picture, in picture units.

constexpr unsigned int amber = 0xffffa44f;

// VCO octave wells and their four lights each; light i of VCO k is lit for octave
// value 3 - i, so the top light is 2' and the bottom one 16'.
constexpr float octaveWellCorner = 9.0f;
constexpr Rect octaveWell (int vco) { return { 389.0f, 74.0f + 118.0f * (float) vco, 26.0f, 81.0f }; }
constexpr float octaveLightRadius = 4.4f;
constexpr Point octaveLight (int vco, int i) { return { 402.0f, 83.0f + 118.0f * (float) vco + 20.0f * (float) i }; }
constexpr std::array<const char*, 4> octaveLightLabels { "2'", "4'", "8'", "16'" };

// Keyboard octave lights, k = 0..4 for -2..+2.
constexpr float keyboardOctaveLightRadius = 4.8f;
constexpr Point keyboardOctaveLight (int k) { return { 43.0f + 24.0f * (float) k, 317.0f }; }
constexpr std::array<const char*, 5> keyboardOctaveLabels { "-2", "-1", "0", "+1", "+2" };

// Voice-mode lights from the top: POLY, UNISON, CHORD, ARP (ARP and ARP LATCH share it).
constexpr float voiceModeLightRadius = 4.2f;
constexpr Point voiceModeLight (int i) { return { 216.0f, 316.0f + 23.0f * (float) i }; }
constexpr std::array<const char*, 4> voiceModeLabels { "POLY", "UNISON", "CHORD", "ARP" };
constexpr Rect latchTag { 228.0f, 388.0f, 42.0f, 14.0f };

// Effect on lights beside the bank lever, from the top: MOD, REVERB, DELAY.
constexpr float effectLightRadius = 3.0f;
constexpr Point effectLight (int i) { return { 1540.0f, 98.0f + 22.0f * (float) i }; }
constexpr std::array<const char*, 3> effectLightLabels { "MOD", "REV", "DEL" };

// Step strip: one light above each step button.
constexpr Rect stepStrip { 449.0f, 438.0f, 989.0f, 18.0f };
constexpr float stepStripCorner = 4.0f;
constexpr float stepLightRadius = 3.0f;
constexpr Point stepLight (int j) { return { 480.0f + 61.2f * (float) j, 447.0f }; }

// Left display with its three lines.
constexpr Rect leftDisplay { 361.0f, 324.0f, 171.0f, 64.0f };
constexpr float leftDisplayCorner = 5.0f;
constexpr Rect leftDisplayEngineLine { 369.0f, 328.0f, 155.0f, 13.0f };
constexpr Rect leftDisplayNameLine { 369.0f, 342.0f, 155.0f, 18.0f };
constexpr Rect leftDisplayValueLine { 369.0f, 360.0f, 155.0f, 24.0f };

// Modeled waveform screen, and the program text drawn inside it.
constexpr Rect waveformScreen { 1533.0f, 184.0f, 164.0f, 108.0f };
constexpr Rect programText { 1540.0f, 278.0f, 153.0f, 14.0f };

constexpr Rect joystickLabel { 35.0f, 527.0f, 119.0f, 15.0f };
constexpr Rect stepInfo { 600.0f, 542.0f, 700.0f, 30.0f };

// What a light can cover, in the units of its centre: its glow (twice its
// radius) or its rim (radius + 2), whichever reaches further.
constexpr Rect lightArea (Point centre, float radius)
{
    const float reach = radius * 2.0f > radius + 2.0f ? radius * 2.0f : radius + 2.0f;
    return { centre.x - reach, centre.y - reach, 2.0f * reach, 2.0f * reach };
}

//==============================================================================
// The rows the levers' positions are printed at, which are also the rows a click
// selects them by.

// How far a lever's tip shows below (positive) or above its pivot, as a share of
// its rectangle's height, at slider proportion 0..1: the editor's lever image
// leans by 1.35 - 2.2 p radians in a side view.
inline float leverTipOffset (float proportion)
{
    const auto a = 1.35f - 2.2f * proportion;
    const auto screenUnits = 20.0f * (0.8f * std::sin (a) - 0.6f * std::cos (a));
    return screenUnits * 8.0f / 410.0f;
}

// Picture rows, lowest value first.
struct LegendRows
{
    std::array<float, 5> y {};
    int count = 0;
};

// Named positions are printed beside the lever's tip in each position, the octave
// levers' beside their lights. None for the voice mode lever: its four lights do
// not name its five positions one each.
inline LegendRows legendRows (const KnobSpec& spec)
{
    LegendRows rows;

    if (spec.octaveLightsOf >= 0)
    {
        rows.count = (int) octaveLightLabels.size();
        for (int v = 0; v < rows.count; ++v)
            rows.y[(size_t) v] = octaveLight (spec.octaveLightsOf, rows.count - 1 - v).y;
        return rows;
    }

    if (spec.positions.count < 2)
        return rows;

    rows.count = spec.positions.count;
    for (int v = 0; v < rows.count; ++v)
        rows.y[(size_t) v] = spec.rect.centreY()
                           + leverTipOffset ((float) v / (float) (rows.count - 1)) * spec.rect.height;
    return rows;
}

// The effect bank lever's positions are named by the effect lights beside it.
inline LegendRows bankLeverRows()
{
    LegendRows rows;
    rows.count = (int) effectLightLabels.size();
    for (int v = 0; v < rows.count; ++v)
        rows.y[(size_t) v] = effectLight (rows.count - 1 - v).y;
    return rows;
}

//==============================================================================
// Texts the editor paints outside the picture, in design units.

constexpr Rect appNameText { 22.0f, 18.0f, 280.0f, 34.0f };
constexpr Rect connectionTag { 1590.0f, 18.0f, 255.0f, 34.0f };
constexpr Rect statusLine { 24.0f, 726.0f, 1820.0f, 23.0f };
constexpr Rect helpLine { 24.0f, 750.0f, 1820.0f, 24.0f };
constexpr Rect captionLine { 24.0f, 827.0f, 1820.0f, 24.0f };

//==============================================================================
// The controls outside the picture, in design units: the port bar along the top,
// between the application's name and the connection tag, and the bottom row.

constexpr float portBarY = 19.0f;
constexpr float portBarHeight = 32.0f;
constexpr Rect onPortBar (float x, float width) { return { x, portBarY, width, portBarHeight }; }

constexpr Rect midiInputBoxDesign = onPortBar (310.0f, 330.0f);
constexpr Rect midiOutputBoxDesign = onPortBar (650.0f, 330.0f);
constexpr Rect connectButtonDesign = onPortBar (993.0f, 100.0f);
constexpr Rect disconnectButtonDesign = onPortBar (1100.0f, 120.0f);
constexpr Rect readButtonDesign = onPortBar (1228.0f, 100.0f);
constexpr Rect portsButtonDesign = onPortBar (1336.0f, 100.0f);
constexpr Rect directButtonDesign = onPortBar (1444.0f, 135.0f);

constexpr Rect aboutButtonDesign { 1570.0f, 820.0f, 270.0f, 34.0f };
constexpr Rect parameterListDesign { 30.0f, 777.0f, 410.0f, 34.0f };
constexpr Rect valueSliderDesign { 460.0f, 777.0f, 940.0f, 34.0f };

} // namespace PanelLayout
