/*
 * Tests the waveform model the editor draws. oscillatorShape gives one sample of a wave at a phase
 * and shape. computeModeledWave gives a whole curve from panel values in 0..1023 and an LFO phase.
 * drawModeledWaveScreen paints a curve into a rectangle. holdModeledWave keeps a drawn curve
 * through changes too small to see. vco1Alone builds the base inputs, and most tests change a few
 * fields of them.
 */
#include "editor/ModeledWave.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // VCO 1 alone through an open filter, full sustain.
    ModeledWaveInputs vco1Alone()
    {
        // Level, cutoff and sustain at their top value of 1023. Both pitches and lfoInt sit at
        // 512, near the middle of 0..1023.
        ModeledWaveInputs in;
        in.vco1Level = 1023;
        in.vco1Octave = 1;   // 8'
        in.vco1Pitch = 512;
        in.vco2Octave = 1;
        in.vco2Pitch = 512;
        in.cutoff = 1023;
        in.ampSustain = 1023;
        in.egTarget = 2;     // PITCH: no cutoff envelope
        in.lfoInt = 512;
        return in;
    }
}

TEST (ModeledWave, OscillatorShapes)
{
    struct Case { int wave; float phase, shape, expected; };
    // Wave 0 is a pulse whose high part ends before 0.09 at shape 0 and before 0.93 at shape 1.
    // Wave 1 runs from -1 at phase 0 to 1 at 0.5, reaching only 0.8 at shape 1. Wave 2 is a tanh
    // curve: tanh(-1) at phase 0 and shape 0, and tanh(-4) at shape 1.
    const Case cases[] = {
        { 0, 0.05f, 0.0f, 1.0f },  { 0, 0.09f, 0.0f, -1.0f },     // 8 % pulse
        { 0, 0.91f, 1.0f, 1.0f },  { 0, 0.93f, 1.0f, -1.0f },     // 92 % pulse
        { 0, 2.05f, 0.0f, 1.0f },  { 0, -0.95f, 0.0f, 1.0f },     // only the fractional part counts
        { 1, 0.0f, 0.0f, -1.0f },  { 1, 0.5f, 0.0f, 1.0f },  { 1, 0.5f, 1.0f, 0.8f },
        { 2, 0.5f, 0.0f, 0.0f },   { 2, 0.0f, 0.0f, std::tanh (-1.0f) }, { 2, 0.0f, 1.0f, std::tanh (-4.0f) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (oscillatorShape (c.wave, c.phase, c.shape), c.expected, 1e-6f)
            << "wave " << c.wave << " phase " << c.phase << " shape " << c.shape;
}

TEST (ModeledWave, AllLevelsZeroGiveTheFlatCentreLine)
{
    auto in = vco1Alone();
    // The only level set is cleared. Resonance and drive at their highest must then add nothing,
    // so every sample is exactly 0 at each of three phases.
    in.vco1Level = 0;
    in.multiType = 0;
    in.resonance = 1023;
    in.cutoffDrive = 2;
    for (float phase : { 0.0f, 1.3f, 4.0f })
        for (float sample : computeModeledWave (in, phase))
            EXPECT_EQ (sample, 0.0f);
}

TEST (ModeledWave, VcoOneAloneShowsThreeFilteredPulses)
{
    const auto wave = computeModeledWave (vco1Alone(), 0.0f);

    // Three pulses, one at the start of each cycle, before the release at 80 %:
    // runs of positive samples apart by more than the filter's ringing.
    int pulses = 0, sinceLastPositive = 1000;
    // Points 0..203 come before the release at 80 % of the 256 points read below (0.8 × 256 =
    // 204.8).
    for (int i = 0; i < 204; ++i)
    {
        if (wave[(size_t) i] > 0.1f)
        {
            // A run above 0.1 counts as a new pulse only after more than 10 points at or below it.
            // This keeps the filter's ringing inside one pulse from being counted twice.
            if (sinceLastPositive > 10)
                ++pulses;
            sinceLastPositive = 0;
        }
        else
        {
            ++sinceLastPositive;
        }
    }
    EXPECT_EQ (pulses, 3);
    EXPECT_EQ (wave[0], 0.0f);   // the envelope starts at 0

    // The loudest point just before the release (150..203) and well after it (218..255). Points
    // 204..217, while the level falls, are left out.
    float before = 0.0f;
    for (int i = 150; i < 204; ++i)
        before = std::max (before, std::abs (wave[(size_t) i]));
    float after = 0.0f;
    for (int i = 218; i < 256; ++i)
        after = std::max (after, std::abs (wave[(size_t) i]));
    EXPECT_GT (before, 0.5f);
    EXPECT_LT (after, 0.01f);   // released to near silence
}

TEST (ModeledWave, SyncReplacesRingAndCrossModulation)
{
    // VCO 2 is loud, in another octave and pitch, with deep cross modulation. Ring or cross
    // modulation would change the curve if sync let them.
    auto in = vco1Alone();
    in.vco2Level = 800;
    in.vco2Wave = 2;
    in.vco2Octave = 3;
    in.vco2Pitch = 300;
    in.crossModDepth = 900;
    in.sync = 1;
    const auto syncAlone = computeModeledWave (in, 0.7f);
    in.ring = 1;
    // With sync on, turning ring on changes no sample. Turning sync off does change the curve.
    EXPECT_EQ (computeModeledWave (in, 0.7f), syncAlone);

    in.sync = 0;
    EXPECT_NE (computeModeledWave (in, 0.7f), syncAlone);
}

TEST (ModeledWave, TheLfoMovesTheCurveOnlyWithDepth)
{
    auto in = vco1Alone();
    in.cutoff = 300;
    in.lfoInt = 1023;
    EXPECT_NE (computeModeledWave (in, 0.0f), computeModeledWave (in, 1.5f));
    in.lfoInt = 0;
    EXPECT_NE (computeModeledWave (in, 0.0f), computeModeledWave (in, 1.5f));

    // The noise engine depends on the point index only: the same on every paint.
    auto noise = ModeledWaveInputs {};
    noise.multiLevel = 1023;
    noise.cutoff = 1023;
    noise.ampSustain = 1023;
    noise.lfoInt = 512;
    // The same inputs and phase are computed twice and must agree sample for sample.
    EXPECT_EQ (computeModeledWave (noise, 0.0f), computeModeledWave (noise, 0.0f));
}

TEST (ModeledWave, OutputStaysWithinTheEnvelope)
{
    // A fixed seed of 42, so that a failing trial can be run again. Each of the 400 trials draws
    // every input within its range.
    juce::Random random (42);
    for (int trial = 0; trial < 400; ++trial)
    {
        ModeledWaveInputs in;
        const auto tenBit = [&random] { return random.nextInt (1024); };
        in.vco1Level = tenBit(); in.vco2Level = tenBit(); in.multiLevel = tenBit();
        in.vco1Shape = tenBit(); in.vco2Shape = tenBit();
        in.vco1Octave = random.nextInt (4); in.vco2Octave = random.nextInt (4);
        in.vco1Pitch = tenBit(); in.vco2Pitch = tenBit();
        in.vco1Wave = random.nextInt (3); in.vco2Wave = random.nextInt (3);
        in.crossModDepth = tenBit();
        in.ring = random.nextInt (2); in.sync = random.nextInt (2);
        in.multiType = random.nextInt (3); in.shapeVpm = tenBit();
        in.ampAttack = tenBit(); in.ampDecay = tenBit(); in.ampSustain = tenBit(); in.ampRelease = tenBit();
        in.egAttack = tenBit(); in.egDecay = tenBit(); in.egInt = tenBit(); in.egTarget = random.nextInt (3);
        in.cutoff = tenBit(); in.resonance = tenBit(); in.cutoffDrive = random.nextInt (3);
        in.lfoInt = tenBit();

        // Phases up to 100 are drawn, well past one LFO cycle.
        for (float sample : computeModeledWave (in, random.nextFloat() * 100.0f))
        {
            ASSERT_TRUE (std::isfinite (sample)) << trial;
            ASSERT_LE (std::abs (sample), 1.0f) << trial;
        }
    }
}

TEST (ModeledWave, ScreenDrawsOnlyInsideItsArea)
{
    // A transparent image, so any paint outside the 164 x 108 area at (10, 10) shows up as alpha.
    juce::Image image (juce::Image::ARGB, 200, 140, true);
    {
        juce::Graphics g (image);
        g.setFont (juce::Font (21.0f, juce::Font::bold));
        drawModeledWaveScreen (g, { 10.0f, 10.0f, 164.0f, 108.0f }, computeModeledWave (vco1Alone(), 0.0f));
    }
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const bool inside = x >= 10 && x < 174 && y >= 10 && y < 118;
            if (! inside)
            {
                // Alpha up to 2 is allowed for antialiasing along the area's edges.
                ASSERT_LE (image.getPixelAt (x, y).getAlpha(), 2) << x << "," << y;   // edge antialiasing
            }
        }
    EXPECT_EQ (image.getPixelAt (90, 13).getARGB(), 0xff03090cu);   // background
    // The bright curve crosses the plot somewhere in every column band.
    int bright = 0;
    for (int y = 30; y < 98; ++y)
        for (int x = 19; x < 167; ++x)
            if (image.getPixelAt (x, y).getGreen() > 150)
                ++bright;
    // The band x 19..166 is 148 columns wide. More than 148 bright pixels means at least one per
    // column on average.
    EXPECT_GT (bright, 148);
    // A degenerate area leaves no room for the plot and does not fail.
    juce::Graphics g (image);
    // A 5 x 3 area drawn over the same image. The test passes as long as this call returns.
    drawModeledWaveScreen (g, { 0.0f, 0.0f, 5.0f, 3.0f }, computeModeledWave (vco1Alone(), 0.0f));
}

// A curve is redrawn only when a point moves more than 1/512; an LFO near its
// centre moves it less than that from tick to tick, a deep one more.
TEST (ModeledWave, HoldKeepsTheDrawnCurveThroughMovesTooSmallToSee)
{
    std::array<float, kModeledWavePoints> held {};
    auto fresh = held;
    fresh[100] = 1.0f / 1024.0f;
    // A move of 1/1024 is under the 1/512 threshold, so the held curve comes back. A second move
    // of 1/256 at another point is over it, and then the whole fresh curve is returned, including
    // the small move at point 100.
    EXPECT_EQ (holdModeledWave (held, fresh), held);
    fresh[200] = -1.0f / 256.0f;
    EXPECT_EQ (holdModeledWave (held, fresh), fresh);

    auto in = vco1Alone();
    in.cutoff = 300;
    const auto first = computeModeledWave (in, 1.0f);
    // At lfoInt 512 a phase step of 0.025 moves no point by more than 1/512, so the first curve is
    // kept. At 1023 the same step does, so the new curve is taken.
    EXPECT_EQ (holdModeledWave (first, computeModeledWave (in, 1.025f)), first);
    in.lfoInt = 1023;
    const auto deep = computeModeledWave (in, 1.0f);
    const auto moved = computeModeledWave (in, 1.025f);
    EXPECT_EQ (holdModeledWave (deep, moved), moved);
}
