#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

// A picture of the voice computed from the program's parameter values: two
// oscillators with cross modulation, ring and sync, the multi engine, the
// mixer, both envelopes over the drawn time, a resonant low-pass with drive and
// the LFO moving the cutoff. It is not audio.

constexpr int kModeledWavePoints = 256;

// The raw parameter values the model reads (as paramInt gives them).
struct ModeledWaveInputs
{
    int vco1Level = 0, vco2Level = 0, multiLevel = 0;
    int vco1Shape = 0, vco2Shape = 0;
    int vco1Octave = 0, vco1Pitch = 0, vco2Octave = 0, vco2Pitch = 0;
    int vco1Wave = 0, vco2Wave = 0;
    int crossModDepth = 0;
    int ring = 0, sync = 0;
    int multiType = 0, shapeVpm = 0;
    int ampAttack = 0, ampDecay = 0, ampSustain = 0, ampRelease = 0;
    int egAttack = 0, egDecay = 0, egInt = 0, egTarget = 0;
    int cutoff = 0, resonance = 0, cutoffDrive = 0;
    int lfoInt = 0;

    // Reads every input through a lookup by parameter id.
    static ModeledWaveInputs read (const std::function<int (const char* id)>& valueOf);
};

// One oscillator sample: wave 0 square (shape sets the pulse width), 1 triangle,
// anything else a saw shaped towards a square.
float oscillatorShape (int wave, float phase, float shape);

// The 256 output samples, each within -1..+1; no state survives the call.
std::array<float, kModeledWavePoints> computeModeledWave (const ModeledWaveInputs& inputs, float lfoPhase);

// The samples to draw: held when no point of fresh moved more than 1/512 from
// held (under 0.06 design units on the screen, never a visible step), so an
// LFO set near its centre does not redraw the screen on every tick.
std::array<float, kModeledWavePoints> holdModeledWave (const std::array<float, kModeledWavePoints>& held,
                                                       const std::array<float, kModeledWavePoints>& fresh);

// Draws the waveform screen (background, caption, grid, curve) into area.
void drawModeledWaveScreen (juce::Graphics& g, juce::Rectangle<float> area,
                            const std::array<float, kModeledWavePoints>& samples);
