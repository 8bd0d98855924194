/*
 * Tests the processor as a host meets it: its name, its buses and MIDI flags, its bus layouts, and
 * its status line before any connection. Other tests tag edits made under a DeviceValueScope as
 * device values, send user edits to the emulated synthesizer, forward block MIDI while silencing
 * the audio, release notes when the host's transport stops, and read parameters through paramInt.
 * Each test gets a new ProcessorRig, whose worker and timer are stepped by hand.
 */
#include "ProcessorRig.h"

#include <thread>

namespace
{
    constexpr int cutoffRow = 0;
    constexpr int resonanceRow = 1;

    // Protected inheritance lets the test bodies call the rig's members directly.
    class ProcessorShell : public ::testing::Test, protected ProcessorRig {};

    // A host's play head that reports whatever the test sets.
    struct SettablePlayHead : juce::AudioPlayHead
    {
        // Only the playing flag is set, and every other position field is left empty.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }

        bool playing = false;
    };
}

TEST_F (ProcessorShell, HasOneStereoOutputOutputAndNoInput)
{
    EXPECT_EQ (processor.getName(), "Zelto brastel 0.2.4");
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getParameters().size(), kParameterCount);
    EXPECT_EQ (processor.getStatusText(), "Disconnected. Choose the XD MIDI input and output.");
}

// A layout is taken only with no enabled input bus and a single mono or stereo output.
TEST_F (ProcessorShell, BusLayoutsNeedNoInputChannelsAndAMonoOrStereoOutput)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; juce::Array<Set> inputs; Set output; bool supported; };

    const Case cases[] {
        { "no input bus, stereo", {}, Set::stereo(), true },
        { "no input bus, mono", {}, Set::mono(), true },
        { "disabled input, stereo", { Set::disabled() }, Set::stereo(), true },
        { "mono input, stereo", { Set::mono() }, Set::stereo(), false },
        { "stereo input, stereo", { Set::stereo() }, Set::stereo(), false },
        { "no input bus, 5.1", {}, Set::create5point1(), false },
        { "no input bus, no output", {}, Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST_F (ProcessorShell, EditOnAnotherThreadCountsAsUserEditWhileThisThreadAppliesDeviceValues)
{
    {
        // The scope marks this thread, so a change made here is taken as a value from the device,
        // and its edit counter stays unchanged.
        const KestroProcessor::DeviceValueScope deviceValues;

        setByUser (cutoffRow, 300);    // this thread: a device value
        EXPECT_EQ (editCounter (cutoffRow), 0);

        // The scope does not reach a change made on another thread, such as host automation, so
        // that change counts as a user edit.
        std::thread automation ([this] { setByUser (resonanceRow, 400); });
        automation.join();
        EXPECT_EQ (editCounter (resonanceRow), 1);

        {
            const KestroProcessor::DeviceValueScope nested;
        }

        setByUser (cutoffRow, 301);    // the nested scope left the mark set
        EXPECT_EQ (editCounter (cutoffRow), 0);
    }

    // After the outer scope ends, the same call counts as a user edit again.
    setByUser (cutoffRow, 302);
    EXPECT_EQ (editCounter (cutoffRow), 1);
}

TEST_F (ProcessorShell, UserEditsAreSentWhileLive)
{
    connectAndRead();
    synth->clearReceived();

    // Adding 100 modulo 1024 always gives a different value in the 0..1023 range, for example 1000
    // becomes 76.
    const int newCutoff = (value (cutoffRow) + 100) % 1024;
    setByUser (cutoffRow, newCutoff);
    // The clock moves 20 ms and the worker runs twice before the synthesizer's messages are
    // counted.
    now = now + 20.0;
    pass (2);

    EXPECT_EQ (editCounter (cutoffRow), 1);
    // One edit may take several control changes, and the count must match the messages built for
    // that row and value.
    EXPECT_EQ (controlChangesReceivedBySynth(), (int) buildParameterMessages (cutoffRow, newCutoff).size());
}

TEST_F (ProcessorShell, BlockIsSilentAndItsNotesGoToTheSynthesizer)
{
    connectAndRead();
    synth->clearReceived();
    // Prepared first, as a host would before its first block.
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> audio (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.5f, 256);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    processor.processBlock (audio, midi);

    // The buffer was filled with 0.5, so a magnitude of 0 shows that the block clears its output,
    // and the emptied MIDI buffer shows the note is not passed on.
    EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (midi.isEmpty());

    // One worker pass sends the note to the synthesizer.
    pass();
    ASSERT_TRUE (synth->waitUntilDelivered());
    EXPECT_EQ (synth->heldNotes(), std::vector<int> { 60 });
}

TEST_F (ProcessorShell, HostStoppingItsTransportReleasesHeldNotes)
{
    SettablePlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    const auto generationBefore = processor.session.generation.load();

    playHead.playing = true;
    processor.processBlock (audio, midi);
    processor.processBlock (audio, midi);
    // Blocks that keep playing leave the generation unchanged.
    EXPECT_EQ (processor.session.generation.load(), generationBefore);

    playHead.playing = false;
    processor.processBlock (audio, midi);
    // Only the change from playing to stopped raises the generation by one and asks for a release,
    // so the next stopped block leaves it unchanged.
    EXPECT_EQ (processor.session.generation.load(), generationBefore + 1);
    EXPECT_TRUE (processor.session.releaseRequested.load());

    processor.processBlock (audio, midi);
    EXPECT_EQ (processor.session.generation.load(), generationBefore + 1);
    // The play head is a local that dies before the fixture's processor, so it is detached here.
    processor.setPlayHead (nullptr);
}

TEST_F (ProcessorShell, ParamIntRoundsTheValueAndGivesZeroForAnUnknownId)
{
    setByUser (cutoffRow, 513);
    EXPECT_EQ (paramInt (processor, "program.cutoff"), 513);
    // Program level still holds its default of 90.
    EXPECT_EQ (paramInt (processor, "program.program_level"), 90);
    // Ids match exactly, so an id in different letter case gives 0 like an unknown one.
    EXPECT_EQ (paramInt (processor, "program.CUTOFF"), 0);
    EXPECT_EQ (paramInt (processor, "program.nothing"), 0);
}
