#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One integer parameter per row of kParameterTable, in row order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The text of a raw value of a row: a name, "x.y dB" for program level, or the number.
juce::String valueToText (int row, int value, int maximumLength);

// The raw value a text stands for; never clamped to the row's range, but a
// number beyond int goes to its nearest end, which the parameter then clamps.
int textToValue (int row, const juce::String& text);
