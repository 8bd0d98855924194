/*
 * Builds the processor's integer parameters, one per row of kParameterTable in row order, and the
 * text conversions they show and parse. Each parameter's lambdas capture its row and call
 * valueToText and textToValue, so every conversion looks up that row's table entry: program level
 * as decibels, rows listing choice names by name, all others as plain integers.
 */
#include "processor/ParameterLayout.h"

#include "model/ParameterTable.h"
#include "model/ValueText.h"

namespace
{
juce::StringArray choiceNamesOf (int row)
{
    // Names are split at each "|", with no quote characters, so a name keeps any quotes it
    // contains.
    return juce::StringArray::fromTokens (kParameterTable[(size_t) row].choiceNames, "|", "");
}

bool isRow (int row)
{
    return row >= 0 && row < kParameterCount;
}
} // namespace

juce::String valueToText (int row, int value, int /*maximumLength*/)
{
    // Raw value over five less eighteen, one decimal: 90 gives "0.0 dB", 0 gives "-18.0 dB".
    if (row == kProgramLevelRow)
        return juce::String ((double) value / 5.0 - 18.0, 1) + " dB";

    if (isRow (row) && kParameterTable[(size_t) row].choiceNames[0] != '\0')
    {
        const auto names = choiceNamesOf (row);
        // Names count from the row's minimum: with minimum 1, value 1 is the first name. A value
        // with no name falls through to its number.
        const int k = value - kParameterTable[(size_t) row].minValue;
        if (k >= 0 && k < names.size())
            return names[k];
    }

    return juce::String (value);
}

int textToValue (int row, const juce::String& text)
{
    // JUCE's own white space first, as String's number reading skips it.
    const auto numberText = text.trimStart().toStdString();

    if (row == kProgramLevelRow)
        return programLevelFromText (numberText);

    if (isRow (row) && kParameterTable[(size_t) row].choiceNames[0] != '\0')
    {
        const auto names = choiceNamesOf (row);
        // Matching ignores case and surrounding white space; text that names nothing is read as a
        // leading integer.
        const auto trimmed = text.trim();
        for (int k = 0; k < names.size(); ++k)
            if (trimmed.equalsIgnoreCase (names[k]))
                return kParameterTable[(size_t) row].minValue + k;
    }

    return leadingInteger (numberText);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        auto attributes = juce::AudioParameterIntAttributes()
                              .withStringFromValueFunction ([row] (int value, int maximumLength)
                                                            { return valueToText (row, value, maximumLength); })
                              .withValueFromStringFunction ([row] (const juce::String& text)
                                                            { return textToValue (row, text); });

        // Every parameter carries version hint 1.
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { spec.id, 1 },
                                                               spec.name,
                                                               spec.minValue,
                                                               spec.maxValue,
                                                               spec.defaultValue,
                                                               attributes));
    }

    return layout;
}
