#include "app/SettingsFileCheck.h"

#include <limits>

namespace SettingsFileCheck
{
    bool isReadableBlockText (const juce::String& text)
    {
        const int dot = text.indexOfChar ('.');
        if (dot <= 0 || dot > 10)
            return false;

        const auto count = text.substring (0, dot);
        if (! count.containsOnly ("0123456789"))
            return false;

        const auto byteCount = count.getLargeIntValue();
        if (byteCount > std::numeric_limits<int>::max())
            return false;

        // Each character carries six bits; a count beyond them is not a block we wrote.
        const auto characters = (juce::int64) (text.length() - dot - 1);
        return byteCount * 8 <= characters * 6;
    }

    bool dropUnreadableFilterState (juce::PropertySet& settings)
    {
        // Read as the wrapper reads it, through the settings' fallback.
        const auto text = settings.getValue (filterStateKey);
        if (text.isEmpty() || isReadableBlockText (text))
            return false;

        // Emptied, not removed: the wrapper's user settings fall back to its
        // common settings, which on Linux are read from the same file and would
        // hand it the damaged text again. An empty text restores nothing.
        settings.setValue (filterStateKey, juce::String());
        return true;
    }
}
