#pragma once

#include <juce_core/juce_core.h>

// JUCE's standalone wrapper decodes its saved plug-in state without checking
// the byte count in front of the data: a count that reads negative or wraps
// asks for an impossible allocation and ends the application before its window
// opens. These checks run on the settings before the wrapper reads them.
namespace SettingsFileCheck
{
    // The wrapper's settings key for the saved plug-in state.
    inline constexpr const char* filterStateKey = "filterState";

    // True for a text in the form MemoryBlock::toBase64Encoding writes: a
    // decimal byte count, a dot, and at least enough characters for that count.
    bool isReadableBlockText (const juce::String& text);

    // Empties a saved plug-in state that is not readable, so the wrapper
    // restores nothing and the defaults stay; true when it did.
    bool dropUnreadableFilterState (juce::PropertySet& settings);
}
