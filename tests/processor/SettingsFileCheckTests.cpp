/*
 * Tests SettingsFileCheck, which accepts only text in the "size.base64" form that
 * juce::MemoryBlock::toBase64Encoding produces. The tests also check that
 * dropUnreadableFilterState empties an unreadable "filterState" value and returns true only when
 * it did so. Other keys are left alone, and so is a fallback property set.
 */
#include "app/SettingsFileCheck.h"

#include <gtest/gtest.h>

TEST (SettingsFileCheck, ReadsOnlyWhatJucesBlockWriterCouldHaveWritten)
{
    // A 1024-byte block holding varied byte values; its full encoding must be accepted.
    juce::MemoryBlock block (1024);
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) (i * 7);

    struct Case { juce::String text; bool readable; };
    // The size before the dot must be plain decimal digits with no sign, space or other character,
    // must fit an int without wrapping, and must not claim more bytes than the text carries;
    // "1025." puts 1024 bytes of data under a size one larger.
    const Case cases[] = {
        { block.toBase64Encoding(), true },
        { juce::MemoryBlock (1).toBase64Encoding(), true },
        { "0.", true },
        { "-1.ABCD", false },              // reads negative
        { "4294967295.", false },          // wraps to -1
        { "3000000000.", false },          // wraps negative
        { "2147483647.", false },          // far more bytes than characters
        { "12345678901.ABCD", false },     // more digits than any int
        { "1025." + block.toBase64Encoding().fromFirstOccurrenceOf (".", false, false), false },
        { "+4.ABCDEF", false },
        { " 4.ABCDEF", false },
        { "4x.ABCDEF", false },
        { ".ABCD", false },
        { "ABCD", false },
        { "", false },
    };

    // The message is cut to 40 characters to keep long encodings short.
    for (const auto& c : cases)
        EXPECT_EQ (SettingsFileCheck::isReadableBlockText (c.text), c.readable) << c.text.substring (0, 40);
}

TEST (SettingsFileCheck, EmptiesOnlyAnUnreadableFilterStateAndKeepsTheOtherSettings)
{
    const auto good = juce::MemoryBlock ("state", 5).toBase64Encoding();

    juce::PropertySet settings;
    settings.setValue ("windowX", 40);
    // Without the key, nothing is dropped and nothing is added.
    EXPECT_FALSE (SettingsFileCheck::dropUnreadableFilterState (settings)) << "no saved state at all";
    EXPECT_FALSE (settings.containsKey ("filterState"));

    settings.setValue ("filterState", good);
    EXPECT_FALSE (SettingsFileCheck::dropUnreadableFilterState (settings));
    EXPECT_EQ (settings.getValue ("filterState"), good);

    settings.setValue ("filterState", "4294967295.");
    EXPECT_TRUE (SettingsFileCheck::dropUnreadableFilterState (settings));
    // The key stays, with an empty value: the "missing" default is not returned.
    EXPECT_EQ (settings.getValue ("filterState", "missing"), "");
    EXPECT_EQ (settings.getIntValue ("windowX"), 40);
}

// JUCE's user settings fall back to its common settings, read from the same
// file on Linux: the damaged text must not come back through them.
TEST (SettingsFileCheck, ADamagedStateInTheFallbackSettingsDoesNotComeBack)
{
    juce::PropertySet common;
    common.setValue ("filterState", "-1.ABCD");
    juce::PropertySet user;
    user.setFallbackPropertySet (&common);

    // The user set has no filterState of its own, yet the damaged fallback text is found; the
    // empty value written into the user set then hides it.
    EXPECT_TRUE (SettingsFileCheck::dropUnreadableFilterState (user));
    EXPECT_EQ (user.getValue ("filterState", "missing"), "");
    EXPECT_EQ (common.getValue ("filterState"), "-1.ABCD") << "the common settings stay as they are, unsaved";
}
