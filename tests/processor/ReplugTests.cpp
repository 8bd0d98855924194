// A sound held when the cable is pulled, with the processor in the loop: the
// notes, sustain and bend come as MIDI through the processor's block, the
// joystick from the panel. Once the cable is back and the musician connects,
// nothing still sounds, each release reaching the synthesizer once; with
// Disconnect clicked in place of the pull, the same.
#include "ProcessorRig.h"

#include <algorithm>

class HeldWhenTheSessionEnds;

namespace
{
    using Bytes = std::vector<uint8_t>;

    constexpr int blockSize = 256;

    const Bytes identityRequestBytes { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    const Bytes dumpRequestOnChannelOne { 0xf0, 0x42, 0x30, 0x00, 0x01, 0x51, 0x10, 0xf7 };

    class Replug : public ::testing::Test, protected ProcessorRig
    {
    protected:
        juce::String line() { return processor.getStatusText(); }

        // One block of the host's MIDI through the processor, as the audio thread plays it.
        void play (std::initializer_list<juce::MidiMessage> messages)
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            for (const auto& m : messages)
                midi.addEvent (m, 0);
            processor.processBlock (audio, midi);
        }

        std::vector<Bytes> wire()
        {
            std::vector<Bytes> sent;
            for (const auto& r : synth->received())
                sent.push_back (r.bytes());
            return sent;
        }

        // The value the synthesizer last took for a controller on its channel, -1 none.
        int lastController (int controller)
        {
            int value = -1;
            for (const auto& r : synth->received())
                if (r.message.isController() && r.message.getControllerNumber() == controller)
                    value = r.message.getControllerValue();
            return value;
        }

    };

    struct HeldCase
    {
        std::string name;
        void (HeldWhenTheSessionEnds::*hold)();     // ends with the synthesizer sounding it
        void (HeldWhenTheSessionEnds::*letGo)();    // the musician lets go, the session closed
        std::vector<Bytes> release;             // what lets go of it on the synthesizer, in order
    };

    void PrintTo (const HeldCase& c, std::ostream* os) { *os << c.name; }

    enum class Ending { cablePulled, disconnectClicked };

    void PrintTo (Ending e, std::ostream* os) { *os << (e == Ending::cablePulled ? "cable pulled" : "Disconnect clicked"); }

    using Param = std::tuple<HeldCase, Ending>;
}

class HeldWhenTheSessionEnds : public Replug, public ::testing::WithParamInterface<Param>
{
public:
    void noteAlone()
    {
        play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
        pass();
        ASSERT_EQ (synth->heldNotes(), std::vector<int> { 60 });
    }

    void noteWithPedalAndBend()
    {
        play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                juce::MidiMessage::controllerEvent (1, 64, 127),
                juce::MidiMessage::pitchWheel (1, 10000) });
        pass();
        ASSERT_EQ (synth->heldNotes(), std::vector<int> { 60 });
        ASSERT_TRUE (synth->sustainDown());
        ASSERT_EQ (synth->pitchBend(), 10000);
    }

    void noteLetGo() { play ({ juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0) }); }

    void noteLetGoPedalUpBendCentred()
    {
        play ({ juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0),
                juce::MidiMessage::controllerEvent (1, 64, 0),
                juce::MidiMessage::pitchWheel (1, 8192) });
    }

    // The panel's stick pushed up and to the right, as the editor posts it.
    void joystickOffCentre()
    {
        processor.session.setJoystick (0.5f, 0.6f);
        advanceWithTimer (20.0);
        ASSERT_NE (synth->pitchBend(), 8192);
        ASSERT_GT (lastController (1), 0);
    }

    void joystickLetGo() { processor.session.setJoystick (0.0f, 0.0f); }

    void end (Ending ending)
    {
        if (ending == Ending::cablePulled)
        {
            synth->vanished = true;
            ASSERT_TRUE (stepUntil ([&] { return line() == SessionStatus::deviceGone; }));
        }
        else
        {
            processor.session.disconnect();
            ASSERT_TRUE (stepUntil ([&] { return line() == SessionStatus::disconnected; }));
        }
    }
};

TEST_P (HeldWhenTheSessionEnds, SoundsNoMoreOnceTheMusicianConnectsAgain)
{
    const auto& [held, ending] = GetParam();
    processor.prepareToPlay (48000.0, blockSize);
    connectAndRead();
    (this->*held.hold)();
    const int cc1Held = lastController (1), cc2Held = lastController (2);
    synth->clearReceived();

    end (ending);
    (this->*held.letGo)();
    advanceWithTimer (50.0);

    synth->vanished = false;
    connect();
    ASSERT_TRUE (stepUntil ([&] { return line() == SessionStatus::valuesRead; }));
    advanceWithTimer (100.0);

    EXPECT_TRUE (synth->heldNotes().empty()) << "the note drones on";
    EXPECT_FALSE (synth->sustainDown());
    EXPECT_EQ (synth->pitchBend(), 8192);
    EXPECT_LE (lastController (1) >= 0 ? lastController (1) : cc1Held, 0) << "CC 1 left up";
    EXPECT_LE (lastController (2) >= 0 ? lastController (2) : cc2Held, 0) << "CC 2 left up";

    // Released at the close, or, when the cable was out, by the next connection
    // once it knows the synthesizer and before it reads: once either way.
    auto expected = held.release;
    if (ending == Ending::cablePulled)
        expected.insert (expected.begin(), identityRequestBytes);
    else
        expected.push_back (identityRequestBytes);
    expected.push_back (dumpRequestOnChannelOne);

    const auto sent = wire();
    ASSERT_GE (sent.size(), expected.size());
    EXPECT_EQ (std::vector<Bytes> (sent.begin(), sent.begin() + (long) expected.size()), expected);
    for (const auto& message : held.release)
        EXPECT_EQ (std::count (sent.begin(), sent.end(), message), 1) << "a release sent twice, or never";
}

namespace
{
    const std::vector<HeldCase> heldCases {
        { "note_alone",
          &HeldWhenTheSessionEnds::noteAlone, &HeldWhenTheSessionEnds::noteLetGo,
          { { 0x80, 60, 0 } } },
        { "note_with_the_pedal_and_the_bend",
          &HeldWhenTheSessionEnds::noteWithPedalAndBend, &HeldWhenTheSessionEnds::noteLetGoPedalUpBendCentred,
          { { 0xb0, 64, 0 }, { 0x80, 60, 0 }, { 0xe0, 0x00, 0x40 } } },
        { "joystick_off_centre",
          &HeldWhenTheSessionEnds::joystickOffCentre, &HeldWhenTheSessionEnds::joystickLetGo,
          { { 0xe0, 0x00, 0x40 }, { 0xb0, 1, 0 }, { 0xb0, 2, 0 } } },
    };

    std::string paramName (const ::testing::TestParamInfo<Param>& info)
    {
        return std::get<0> (info.param).name
             + (std::get<1> (info.param) == Ending::cablePulled ? "_cable_pulled" : "_disconnect_clicked");
    }
}

INSTANTIATE_TEST_SUITE_P (Sounds, HeldWhenTheSessionEnds,
                          ::testing::Combine (::testing::ValuesIn (heldCases),
                                              ::testing::Values (Ending::cablePulled, Ending::disconnectClicked)),
                          paramName);
