/*
 * Checks the parameters that createParameterLayout builds against kParameterTable, and the
 * valueToText and textToValue pair that gives each row its display text and reads typed text back.
 * LayoutHost is a processor with no audio that exists only to own an AudioProcessorValueTreeState
 * built from the layout, so the parameters can be read as a host sees them. The tests compare each
 * parameter with its table row, trace fixed cases of both conversions, and clamp typed text
 * through the parameter's range. They also show that every value in every row's range reads back
 * from its own text.
 */
#include "processor/ParameterLayout.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
// The smallest processor that can own a parameter state built from the layout.
class LayoutHost : public juce::AudioProcessor
{
public:
    // The value tree state adds the layout's parameters to this processor in layout order, which
    // lets the tests index getParameters() by table row; no undo manager is given.
    LayoutHost() : state (*this, nullptr, "XDKestroState", createParameterLayout()) {}

    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Public so the tests can read raw parameter values by id.
    juce::AudioProcessorValueTreeState state;
};

// Callers assert the row is not negative before using it.
int rowOf (const char* id)
{
    return findParameterIndex (id);
}
} // namespace

// Walks every table row against the parameter at the same index, so the layout must add them in
// table order and only as AudioParameterInt.
TEST (ParameterLayout, OneIntegerParameterPerRowInRowOrder)
{
    LayoutHost host;
    const auto& parameters = host.getParameters();
    ASSERT_EQ (parameters.size(), kParameterCount);

    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        auto* parameter = dynamic_cast<juce::AudioParameterInt*> (parameters[row]);
        ASSERT_NE (parameter, nullptr) << spec.id;
        EXPECT_EQ (parameter->getParameterID(), juce::String (spec.id));
        // Every parameter carries version hint 1.
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), juce::String (spec.name));
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_EQ (parameter->getRange().getStart(), spec.minValue);
        EXPECT_EQ (parameter->getRange().getEnd(), spec.maxValue);
        EXPECT_EQ (parameter->get(), spec.defaultValue) << spec.id;
        // The raw value holds the plain integer default, not a 0 to 1 fraction.
        EXPECT_EQ (host.state.getRawParameterValue (spec.id)->load(), (float) spec.defaultValue);

        // The texts of the parameter are the row's own.
        EXPECT_EQ (parameter->getCurrentValueAsText(), valueToText (row, spec.defaultValue, 0)) << spec.id;
    }

    // Program level counts in 0.2 dB steps from -18.0 dB at 0, so 0 dB is 90, and "-6.0 dB" reads
    // as 90 - 6 × 5 = 60.
    auto* level = dynamic_cast<juce::AudioParameterInt*> (parameters[kProgramLevelRow]);
    EXPECT_EQ (level->getCurrentValueAsText(), "0.0 dB");
    EXPECT_EQ (level->convertFrom0to1 (parameters[kProgramLevelRow]->getValueForText ("-6.0 dB")), 60);
    // The mod FX type's default shows its name, and a name typed in lower case still finds value
    // 3.
    auto* modFxParameter = parameters[rowOf ("program.mod_fx_type")];
    auto* modFxType = dynamic_cast<juce::AudioParameterInt*> (modFxParameter);
    EXPECT_EQ (modFxType->getCurrentValueAsText(), "CHORUS");
    EXPECT_EQ (modFxType->convertFrom0to1 (modFxParameter->getValueForText ("phaser")), 3);
}

// Values that have a name show it, and a value without one shows as plain digits (mod FX type 0
// and 6, wave 3 and -1). Program level shows value × 0.2 - 18 dB with one decimal, so 1 gives
// -17.8 dB and 120 gives 6.0 dB.
TEST (ParameterLayout, ValueToText)
{
    struct Case
    {
        const char* id;
        int value;
        const char* text;
    };
    const std::vector<Case> cases {
        { "program.mod_fx_type", 1, "CHORUS" },
        { "program.mod_fx_type", 5, "USER" },
        { "program.mod_fx_type", 0, "0" },
        { "program.mod_fx_type", 6, "6" },
        { "program.vco_1_wave", 0, "SQR" },
        { "program.vco_1_wave", 3, "3" },
        { "program.vco_1_wave", -1, "-1" },
        { "program.vco_1_octave", 0, "16'" },
        { "program.cutoff", 512, "512" },
        { "program.program_transpose", 13, "13" },
        { "program.cv_in_mode", 1, "CV/Gate(+)" },
        { "program.program_level", 90, "0.0 dB" },
        { "program.program_level", 0, "-18.0 dB" },
        { "program.program_level", 120, "6.0 dB" },
        { "program.program_level", 1, "-17.8 dB" },
        { "program.program_level", 89, "-0.2 dB" },
        { "program.program_level", 60, "-6.0 dB" },
    };
    for (const auto& c : cases)
    {
        const int row = rowOf (c.id);
        ASSERT_GE (row, 0) << c.id;
        // The length asked for here is 2, shorter than any name in the cases.
        EXPECT_EQ (valueToText (row, c.value, 2), juce::String (c.text)) << c.id << " " << c.value;
    }

    // Never shortened, whatever length the caller asks for.
    EXPECT_EQ (valueToText (rowOf ("program.delay_sub_type"), 2, 1), "PING PONG");
}

// Names match in any letter case with surrounding blanks trimmed, and a leading number wins over
// what follows it ("512 / 1023" gives 512). Text that is neither a name nor a number reads as the
// number 0, so "TRIANGLE" and "" give 0, while for program level "loud" means 0 dB, value 90. No
// range is applied here: "10 dB" gives 90 + 10 × 5 = 140, and "7" for the wave gives 7.
TEST (ParameterLayout, TextToValue)
{
    struct Case
    {
        const char* id;
        const char* text;
        int value;
    };
    const std::vector<Case> cases {
        { "program.vco_1_wave", "SAW", 2 },
        { "program.vco_1_wave", "saw", 2 },
        { "program.vco_1_wave", "sAw", 2 },
        { "program.vco_1_wave", "  SAW \t", 2 },
        { "program.vco_1_wave", "2", 2 },
        { "program.vco_1_wave", "TRIANGLE", 0 },
        { "program.vco_1_wave", "7", 7 },
        { "program.cutoff_drive", "50%", 1 },
        { "program.cutoff_drive", "50", 50 },
        { "program.cutoff_drive", " 100% ", 2 },
        { "program.mod_fx_type", "PHASER", 3 },
        { "program.mod_fx_type", "3", 3 },
        { "program.mod_fx_type", "", 0 },
        { "program.delay_sub_type", "ping pong", 2 },
        { "program.program_level", "-6.0 dB", 60 },
        { "program.program_level", "0", 90 },
        { "program.program_level", "loud", 90 },
        { "program.program_level", "10 dB", 140 },
        { "program.program_level", "-17.8 dB", 1 },
        { "program.cutoff", "512 / 1023", 512 },
        { "program.cutoff", "   7", 7 },
        { "program.cutoff", "-3", -3 },
        { "program.cutoff", "", 0 },
        { "program.cutoff", "2000", 2000 },
        // Beyond int a number goes to the nearest end rather than wrapping round.
        { "program.cutoff", "4294967297", 2147483647 },
        { "program.cutoff", "-4294967297", -2147483647 - 1 },
        { "program.vco_1_wave", "2147483650", 2147483647 },
        { "program.program_level", "1e9", 2147483647 },
        { "program.program_level", "-1e40", -2147483647 - 1 },
        // A word that JUCE reads as infinite or not a number is no number.
        { "program.program_level", "Info", 90 },
        { "program.program_level", "nano", 90 },
    };
    for (const auto& c : cases)
    {
        const int row = rowOf (c.id);
        ASSERT_GE (row, 0) << c.id;
        // Each case is traced on its own, with the id and text reported when it fails.
        EXPECT_EQ (textToValue (row, c.text), c.value) << c.id << " \"" << c.text << "\"";
    }
}

// What a typed text sets, through the parameter as the value box's attachment
// reads it: a number beyond the range lands on its nearest end.
TEST (ParameterLayout, TypedNumbersBeyondTheRangeSetTheNearestEnd)
{
    // Parameters are looked up by id in the state, so the value tree state's own range clamp is
    // applied after textToValue.
    LayoutHost host;
    struct Case { const char* id; const char* text; int value; };
    // Cutoff clamps to 0..1023 and program level to 0..120, so "1e9 dB" ends at 120, while "-3.0
    // dB" gives 90 - 15 = 75. Text read as no number, such as "-inf dB", stays at 0 dB, which is
    // 90.
    const std::vector<Case> cases {
        { "program.cutoff", "4294967297", 1023 },
        { "program.cutoff", "2147483648", 1023 },
        { "program.cutoff", "99999999999999999999", 1023 },
        { "program.cutoff", "2000", 1023 },
        { "program.cutoff", "-4294967297", 0 },
        { "program.cutoff", "-2147483649", 0 },
        { "program.program_level", "1e40", 120 },
        { "program.program_level", "1e9 dB", 120 },
        { "program.program_level", "-1e40", 0 },
        { "program.program_level", "Info", 90 },
        { "program.program_level", "nano", 90 },
        { "program.program_level", "-inf dB", 90 },
        { "program.program_level", "-3.0 dB", 75 },
    };
    for (const auto& c : cases)
    {
        auto* parameter = host.state.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // getValueForText returns a 0 to 1 fraction, so it is converted back and rounded to
        // compare whole values.
        EXPECT_EQ (juce::roundToInt (parameter->convertFrom0to1 (parameter->getValueForText (c.text))), c.value)
            << c.id << " \"" << c.text << "\"";
    }
}

// Runs through every value of every row, so any two values sharing one text, or any text that
// reads as something else, fail here.
TEST (ParameterLayout, EveryTextReadsBackToItsValue)
{
    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        for (int value = spec.minValue; value <= spec.maxValue; ++value)
            ASSERT_EQ (textToValue (row, valueToText (row, value, 0)), value) << spec.id << " " << value;
    }
}
