// A knob turned on the panel while an explicit read is out survives that read
// being dropped: a knob moved on the synthesizer drops the dump, the read asked
// for again 150 ms later stands for the one it replaces, and the panel's value
// goes out once live send is back, as when the first read is answered.
#include "ProcessorRig.h"

class PanelEditDuringADroppedRead;

namespace
{
    constexpr int cutoffRow = 0;
    constexpr int turnedOnTheSynth = 321;

    struct ReadCase
    {
        std::string name;
        void (PanelEditDuringADroppedRead::*startRead)();     // ends with the explicit read out
    };

    // When the panel's knob turns: while the read is out, or after its dump
    // was dropped and before the read is asked for again.
    enum class Turned { whileTheReadIsOut, beforeTheReadIsAskedAgain };

    // Whether a knob moves on the synthesizer during the read.
    enum class Dump { answered, droppedByAKnobOnTheSynth };

    using Param = std::tuple<ReadCase, Turned, Dump>;

    void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }
    void PrintTo (Turned t, std::ostream* os) { *os << (t == Turned::whileTheReadIsOut ? "while out" : "before asked again"); }
    void PrintTo (Dump d, std::ostream* os)   { *os << (d == Dump::answered ? "answered" : "dropped"); }
}

class PanelEditDuringADroppedRead : public ::testing::Test, protected ProcessorRig,
                                    public ::testing::WithParamInterface<Param>
{
public:
    void readXd()
    {
        connectAndRead();
        synth->replyDelayMs = 20.0;
        processor.session.requestRead();
        pass();
    }

    void firstRead()
    {
        synth->replyDelayMs = 20.0;
        connect();
        pass();     // identity requested
        ASSERT_TRUE (stepUntil ([&] { return processor.session.channel.load() != 0; }));
    }

protected:
    juce::String line() { return processor.getStatusText(); }
    const int resonance = findParameterIndex ("program.resonance");
};

TEST_P (PanelEditDuringADroppedRead, ItsValueGoesOutOnceLiveSendIsBack)
{
    const auto& [read, turned, dump] = GetParam();
    (this->*read.startRead)();
    ASSERT_EQ (processor.session.awaitedReply, 2);
    ASSERT_FALSE (processor.session.isLiveEnabled());
    const int edited = synth->parameterValue (resonance) == 700 ? 711 : 700;

    if (turned == Turned::whileTheReadIsOut)
        setByUser (resonance, edited);

    if (dump == Dump::droppedByAKnobOnTheSynth)
    {
        turnKnobOnSynth (cutoffRow, turnedOnTheSynth);
        ASSERT_TRUE (stepUntil ([&] { return processor.session.awaitedReply == 0; }));
        ASSERT_EQ (line(), juce::String (SessionStatus::hardwareEditDuringRead));
        ASSERT_GT (processor.session.readbackAtMs, now) << "the read is asked for again later";
    }

    if (turned == Turned::beforeTheReadIsAskedAgain)
        setByUser (resonance, edited);

    settle();

    EXPECT_EQ (value (resonance), edited) << "the panel jumped back to the synthesizer's value";
    EXPECT_EQ (synth->parameterValue (resonance), edited) << "the panel's value was never sent";
    if (dump == Dump::droppedByAKnobOnTheSynth)
    {
        EXPECT_EQ (value (cutoffRow), turnedOnTheSynth);
        EXPECT_EQ (synth->parameterValue (cutoffRow), turnedOnTheSynth);
    }
    EXPECT_TRUE (processor.session.isLiveEnabled());
    EXPECT_EQ (line(), juce::String (SessionStatus::readbackVerified));
}

namespace
{
    std::vector<Param> cases()
    {
        std::vector<Param> all;
        for (const auto& read : { ReadCase { "read_xd", &PanelEditDuringADroppedRead::readXd },
                                  ReadCase { "first_read", &PanelEditDuringADroppedRead::firstRead } })
        {
            all.emplace_back (read, Turned::whileTheReadIsOut, Dump::answered);
            all.emplace_back (read, Turned::whileTheReadIsOut, Dump::droppedByAKnobOnTheSynth);
            all.emplace_back (read, Turned::beforeTheReadIsAskedAgain, Dump::droppedByAKnobOnTheSynth);
        }
        return all;
    }

    std::string paramName (const ::testing::TestParamInfo<Param>& info)
    {
        const auto& [read, turned, dump] = info.param;
        return read.name + (turned == Turned::whileTheReadIsOut ? "_knob_turned_while_it_is_out"
                                                                : "_knob_turned_before_it_is_asked_again")
             + (dump == Dump::answered ? "_answered" : "_dropped_by_a_knob_on_the_synth");
    }
}

INSTANTIATE_TEST_SUITE_P (Reads, PanelEditDuringADroppedRead,
                          ::testing::ValuesIn (cases()), paramName);

//==============================================================================
// Where the read asked for again stands no more for the one dropped

namespace
{
    class NewSoundOrNewClick : public ::testing::Test, protected ProcessorRig
    {
    protected:
        // Read XD, resonance turned on the panel, the dump dropped by a knob
        // on the synthesizer: the read is asked for again 150 ms later.
        int editDuringADroppedRead()
        {
            connectAndRead();
            synth->replyDelayMs = 20.0;
            processor.session.requestRead();
            pass();
            const int edited = synth->parameterValue (resonance) == 700 ? 711 : 700;
            setByUser (resonance, edited);
            turnKnobOnSynth (cutoffRow, turnedOnTheSynth);
            EXPECT_TRUE (stepUntil ([&] { return processor.session.awaitedReply == 0; }));
            EXPECT_GT (processor.session.readbackAtMs, now);
            return edited;
        }

        const int resonance = findParameterIndex ("program.resonance");
    };
}

// A program chosen on the synthesizer before the read is asked for again: the
// read is the new sound's, and the panel shows it.
TEST_F (NewSoundOrNewClick, AProgramChosenOnTheSynthGivesTheNewSound)
{
    const int edited = editDuringADroppedRead();
    synth->selectProgram (50);
    settle();

    EXPECT_NE (synth->parameterValue (resonance), edited);
    EXPECT_EQ (value (resonance), synth->parameterValue (resonance));
    EXPECT_EQ (value (cutoffRow), synth->parameterValue (cutoffRow));
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::valuesRead));
}

// Read XD clicked again before the read is asked for again: its read counts
// the edits from its own click, so the panel shows what the synthesizer holds.
TEST_F (NewSoundOrNewClick, ReadXdClickedAgainCountsFromItsClick)
{
    const int edited = editDuringADroppedRead();
    processor.session.requestRead();
    settle();

    EXPECT_NE (synth->parameterValue (resonance), edited);
    EXPECT_EQ (value (resonance), synth->parameterValue (resonance));
    EXPECT_EQ (value (cutoffRow), turnedOnTheSynth);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::valuesRead));
}

// The knob turned on the panel, then on the synthesizer, during the read: the
// synthesizer's later value wins on the panel, and the read asked for again
// sends nothing back for it.
TEST_F (NewSoundOrNewClick, ARowReportedAfterThePanelsEditEndsOnTheSynthesizersValueUnsent)
{
    connectAndRead();
    synth->replyDelayMs = 20.0;
    processor.session.requestRead();
    pass();
    setByUser (cutoffRow, 517);
    turnKnobOnSynth (cutoffRow, turnedOnTheSynth);
    tick();
    ASSERT_EQ (value (cutoffRow), turnedOnTheSynth);
    synth->clearReceived();
    settle();

    EXPECT_EQ (value (cutoffRow), turnedOnTheSynth);
    EXPECT_EQ (synth->parameterValue (cutoffRow), turnedOnTheSynth);
    EXPECT_EQ (controlChangesReceivedBySynth(), 0) << "the synthesizer's own value sent back to it";
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::valuesRead));
}
