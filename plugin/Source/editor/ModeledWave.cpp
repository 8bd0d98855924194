/*
 * Builds the waveform screen's picture from program parameter values. read gathers the raw
 * integers through a lookup by parameter id; computeModeledWave turns them into 256 samples by
 * mixing two oscillators and the multi engine, shaping them with both envelopes and passing them
 * through a resonant filter with drive. holdModeledWave chooses between those samples and the ones
 * held from before, and drawModeledWaveScreen paints whichever it returns. Only the filter's low
 * and band values carry from one sample to the next, and only within one compute call.
 */
#include "editor/ModeledWave.h"

#include <algorithm>
#include <cmath>

namespace
{
    // lo below lo, otherwise the smaller of hi and v.
    float clampTo (float v, float lo, float hi)
    {
        return v < lo ? lo : std::min (hi, v);
    }

    float fraction (int value)
    {
        // Maps a 0..1023 parameter to 0..1 without clamping, so 512 gives about 0.5005.
        return (float) value / 1023.0f;
    }

    float fractionalPart (float v)
    {
        // Rounds down, so a negative phase such as -0.25 gives 0.75.
        return v - std::floor (v);
    }

    // Frequency ratio of an oscillator: the octave switch gives -1..2 octaves,
    // the pitch adds up to one octave either way.
    float frequencyRatio (int octave, int pitch)
    {
        // Octave 1 at pitch 512 gives about 1; octave 0 at pitch 0 gives 2^-2 = 0.25; octave 3 at
        // pitch 1023 gives 2^3 = 8.
        return std::pow (2.0f, (float) (octave - 1) + (fraction (pitch) - 0.5f) * 2.0f);
    }

    float multiEngineSample (int type, int index, float p, float vpmShape)
    {
        // Type 0 derives its noise from the sample index rather than the phase, so every call
        // draws the same noise pattern.
        if (type == 0)
            return std::sin (12.989f * (float) index) * std::sin (78.233f * (float) index);
        if (type == 1)
            return std::sin (6.283185f * p + vpmShape * std::sin (12.56637f * p) * 7.0f);
        return std::sin (6.283185f * p);
    }

    float amplitudeEnvelope (float t, float attack, float decay, float sustain, float release)
    {
        // Attack spans 0.01..0.46 of the screen; the level rises linearly to 1, then falls towards
        // sustain over a decay of 0.01..0.46, where q clamps at 1 and holds it.
        const float a = attack * 0.45f + 0.01f;
        float amp;
        if (t < a)
        {
            amp = t / a;
        }
        else
        {
            const float d = decay * 0.45f + 0.01f;
            const float q = clampTo ((t - a) / d, 0.0f, 1.0f);
            amp = 1.0f - (1.0f - sustain) * q;
        }
        // Release multiplies whatever level was reached, with time constant release * 0.3 + 0.01.
        if (t > 0.8f)   // the note is released at 80 % of the screen
            amp *= std::exp (-(t - 0.8f) / (release * 0.3f + 0.01f));
        return amp;
    }

    // Only a cutoff target moves the picture; the model does not bend pitch.
    float modulationEnvelope (float t, float attack, float decay, float intensity, int target)
    {
        if (target != 0)
            return 0.0f;
        const float rise = clampTo (t / (attack * 0.5f + 0.01f), 0.0f, 1.0f);
        const float fall = std::exp (-t / (decay + 0.03f));
        // Intensity 512 gives almost no movement; either end moves the cutoff by up to 0.15,
        // upwards or downwards.
        return fall * rise * (intensity - 0.5f) * 0.3f;
    }
}

// Calls valueOf once for each of the 28 fields, in declaration order.
ModeledWaveInputs ModeledWaveInputs::read (const std::function<int (const char*)>& valueOf)
{
    ModeledWaveInputs in;
    in.vco1Level = valueOf ("program.vco1_level");
    in.vco2Level = valueOf ("program.vco2_level");
    in.multiLevel = valueOf ("program.multi_level");
    in.vco1Shape = valueOf ("program.vco_1_shape");
    in.vco2Shape = valueOf ("program.vco_2_shape");
    in.vco1Octave = valueOf ("program.vco_1_octave");
    in.vco1Pitch = valueOf ("program.vco_1_pitch");
    in.vco2Octave = valueOf ("program.vco_2_octave");
    in.vco2Pitch = valueOf ("program.vco_2_pitch");
    in.vco1Wave = valueOf ("program.vco_1_wave");
    in.vco2Wave = valueOf ("program.vco_2_wave");
    in.crossModDepth = valueOf ("program.cross_mod_depth");
    in.ring = valueOf ("program.ring");
    in.sync = valueOf ("program.sync");
    in.multiType = valueOf ("program.multi_type");
    in.shapeVpm = valueOf ("program.shape_vpm");
    in.ampAttack = valueOf ("program.amp_eg_attack");
    in.ampDecay = valueOf ("program.amp_eg_decay");
    in.ampSustain = valueOf ("program.amp_eg_sustain");
    in.ampRelease = valueOf ("program.amp_eg_release");
    in.egAttack = valueOf ("program.eg_attack");
    in.egDecay = valueOf ("program.eg_decay");
    in.egInt = valueOf ("program.eg_int");
    in.egTarget = valueOf ("program.eg_target");
    in.cutoff = valueOf ("program.cutoff");
    in.resonance = valueOf ("program.resonance");
    in.cutoffDrive = valueOf ("program.cutoff_drive");
    in.lfoInt = valueOf ("program.lfo_int");
    return in;
}

float oscillatorShape (int wave, float phase, float shape)
{
    const float f = fractionalPart (phase);
    // Shape 0..1 moves the pulse width from 0.08 to 0.92 of a cycle.
    if (wave == 0)
        return f < 0.84f * shape + 0.08f ? 1.0f : -1.0f;
    if (wave == 1)
        return (1.0f - 4.0f * std::abs (f - 0.5f)) * (1.0f - 0.2f * shape);
    // tanh gain runs from 1 to 4 with shape, squaring off the saw.
    return std::tanh ((2.0f * f - 1.0f) * (3.0f * shape + 1.0f));
}

std::array<float, kModeledWavePoints> computeModeledWave (const ModeledWaveInputs& in, float lfoPhase)
{
    const float l1 = fraction (in.vco1Level), l2 = fraction (in.vco2Level), lm = fraction (in.multiLevel);
    const float s1 = fraction (in.vco1Shape), s2 = fraction (in.vco2Shape);
    const float crossMod = fraction (in.crossModDepth);
    const float vpmShape = fraction (in.shapeVpm);
    const float res = fraction (in.resonance);
    // Uses the raw lever value, not a fraction: 0, 1 and 2 give gains of 1.0, 1.8 and 2.6.
    const float drive = 1.0f + 0.8f * (float) in.cutoffDrive;

    const float f1 = frequencyRatio (in.vco1Octave, in.vco1Pitch);
    const float f2 = frequencyRatio (in.vco2Octave, in.vco2Pitch);
    // Cutoff maps to 0.02..1.0; the LFO adds up to ±0.1 at either end of lfo_int and nothing at
    // its centre.
    const float c0 = clampTo (fraction (in.cutoff) * 0.98f + 0.02f
                                  + (fraction (in.lfoInt) - 0.5f) * std::sin (lfoPhase) * 0.2f,
                              0.02f, 1.0f);
    // Divides only when the levels total more than 1, so one full level passes unchanged and quiet
    // mixes stay quiet.
    const float sum = std::max (l2 + l1 + lm, 1.0f);

    std::array<float, kModeledWavePoints> out {};
    float low = 0.0f, band = 0.0f;

    for (int i = 0; i < kModeledWavePoints; ++i)
    {
        // i = 255 gives t = 1, so the last point sits at the right edge.
        const float t = (float) i / 255.0f;
        const float p = 3.0f * t;   // three cycles of the base frequency across the screen

        const float osc1 = oscillatorShape (in.vco1Wave, p * f1, s1);
        // Cross modulation shifts osc2's phase by up to a quarter cycle of osc1's output.
        float osc2 = oscillatorShape (in.vco2Wave, crossMod * osc1 * 0.25f + p * f2, s2);
        if (in.ring != 0)
            osc2 *= osc1;
        if (in.sync != 0)   // sync replaces cross modulation and ring
            osc2 = oscillatorShape (in.vco2Wave, fractionalPart (p * f1) * f2, s2);

        const float multi = multiEngineSample (in.multiType, i, p, vpmShape);
        const float amp = amplitudeEnvelope (t, fraction (in.ampAttack), fraction (in.ampDecay),
                                             fraction (in.ampSustain), fraction (in.ampRelease));
        const float env = modulationEnvelope (t, fraction (in.egAttack), fraction (in.egDecay),
                                              fraction (in.egInt), in.egTarget);

        const float mix = (osc2 * l2 + osc1 * l1 + multi * lm) / sum;
        const float g = clampTo (c0 + env, 0.02f, 0.8f);

        // State-variable filter: damping falls from 2 at zero resonance to 0.15 at full, and band
        // and low are clamped to ±3.
        const float high = mix - low - (2.0f - 1.85f * res) * band;
        band = clampTo (band + g * high, -3.0f, 3.0f);
        low = clampTo (low + g * band, -3.0f, 3.0f);

        // tanh bounds the filtered value to -1..+1 before the amplitude envelope scales it.
        out[(size_t) i] = std::tanh (drive * low) * amp;
    }
    return out;
}

std::array<float, kModeledWavePoints> holdModeledWave (const std::array<float, kModeledWavePoints>& held,
                                                       const std::array<float, kModeledWavePoints>& fresh)
{
    constexpr float step = 1.0f / 512.0f;
    // Compares against held rather than the previous fresh set, so slow drift eventually passes
    // the step and redraws.
    for (size_t i = 0; i < fresh.size(); ++i)
        if (std::abs (fresh[i] - held[i]) > step)
            return fresh;
    return held;
}

void drawModeledWaveScreen (juce::Graphics& g, juce::Rectangle<float> area,
                            const std::array<float, kModeledWavePoints>& samples)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (juce::Colour (0xff03090c));
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (juce::Colour (0xff57766f));
    g.setFont (9.0f);
    // The caption is clipped to at most 13 units high.
    g.drawText ("MODELED WAVE / NOT AUDIO",
                juce::Rectangle<float> (x + 7.0f, y + 7.0f, std::max (w - 14.0f, 0.0f),
                                        std::min (std::max (h - 14.0f, 0.0f), 13.0f)),
                juce::Justification::centredLeft, true);

    const float left = x + 8.0f, top = y + 20.0f;
    // Inset 8 on each side and 20 at top and bottom; empty areas collapse to zero size.
    const float width = std::max (w - 16.0f, 0.0f), height = std::max (h - 40.0f, 0.0f);
    const float cy = top + height / 2.0f;

    g.setColour (juce::Colour (0xff173033));
    // Three grid lines at the quarter heights.
    for (int k = 1; k <= 3; ++k)
        g.drawHorizontalLine ((int) (top + height * (float) k / 4.0f), left, left + width);

    juce::Path curve;
    for (int i = 0; i < kModeledWavePoints; ++i)
    {
        // A sample of ±1 reaches 0.43 of the height from the centre line, leaving a margin at both
        // edges.
        const juce::Point<float> point (left + (float) i * width / 255.0f,
                                        cy - samples[(size_t) i] * height * 0.43f);
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    // A wide faint stroke first forms the glow; the thin bright line drawn over it is the curve.
    g.setColour (juce::Colour (0xff7edbc1).withAlpha (0.15f));
    g.strokePath (curve, juce::PathStrokeType (4.0f));
    g.setColour (juce::Colour (0xffb4f2d9));
    g.strokePath (curve, juce::PathStrokeType (1.25f));
}
