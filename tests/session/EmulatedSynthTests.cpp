/*
 * Checks the emulated synthesizer that the session tests run against: its dumps, controller and
 * NRPN traffic, program numbering, performance state and timing are held to the model's codec and
 * controller mapping. Each test opens the emulator's own ports. What is sent on the output reaches
 * the emulator, and what it answers comes back through the input callback into a mutex-guarded
 * collector, which the test drains after waitUntilDelivered. OnItsClock builds an emulator whose
 * clock is a value the test sets, so reply and cable delays are stepped through without sleeping.
 */
#include "model/ProgramModel.h"
#include "support/EmulatedSynth.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <mutex>

// The emulator is what the session tests trust, so its protocol is checked
// against the model's codec and controller mapping here.
namespace
{
class Collector final : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        // The callback runs on the port's thread while take runs on the test thread, so both hold
        // the same mutex.
        const std::lock_guard<std::mutex> lock (mutex);
        messages.push_back (m);
    }

    std::vector<juce::MidiMessage> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Swaps the list for an empty one, so each message is handed over once and the next take
        // starts fresh.
        return std::exchange (messages, {});
    }

private:
    std::mutex mutex;
    std::vector<juce::MidiMessage> messages;
};

class Emulator : public ::testing::Test
{
protected:
    Emulator()
    {
        // The emulator already exists here because members are built in declaration order and
        // synth comes first; the input is started only after both ports are open.
        input = synth->openInput (synth->inputIdentifier(), collector);
        output = synth->openOutput (synth->outputIdentifier());
        input->start();
    }

    void send (const juce::MidiMessage& m) { output->sendMessageNow (m); }

    void sendCc (int controller, int value)
    {
        send (juce::MidiMessage::controllerEvent (synth->channel, controller, value));
    }

    std::vector<juce::MidiMessage> answers()
    {
        // EXPECT rather than ASSERT: a delivery that never completes is reported, and whatever
        // arrived so far is still returned.
        EXPECT_TRUE (synth->waitUntilDelivered());
        return collector.take();
    }

    std::shared_ptr<EmulatedSynth> synth = std::make_shared<EmulatedSynth>();
    Collector collector;
    // Members are destroyed in reverse declaration order, so the ports go before collector and
    // synth and no callback can reach a destroyed collector.
    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<MidiOutputPort> output;
};
} // namespace

TEST_F (Emulator, OffersOneExclusivePairWithUniqueIdentifiers)
{
    EmulatedSynth other;
    EXPECT_NE (other.outputIdentifier(), synth->outputIdentifier());
    EXPECT_EQ (synth->getAvailableInputs()[0].name, "MIDIIN2 (minilogue xd)");
    EXPECT_EQ (synth->getAvailableOutputs()[0].name, "MIDIOUT2 (minilogue xd)");
    // The fixture already holds this output open, so a second open is refused.
    EXPECT_EQ (synth->openOutput (synth->outputIdentifier()), nullptr) << "already open";

    // inputVanished hides only the input; vanished below hides both ports.
    synth->inputVanished = true;
    EXPECT_TRUE (synth->getAvailableInputs().isEmpty());
    EXPECT_EQ (synth->getAvailableOutputs().size(), 1);

    synth->inputVanished = false;
    synth->vanished = true;
    EXPECT_TRUE (synth->getAvailableInputs().isEmpty());
    EXPECT_TRUE (synth->getAvailableOutputs().isEmpty());
}

TEST_F (Emulator, DumpsItsEditBufferAndTakesDumpsIntoIt)
{
    synth->channel = 5;
    const uint8_t request[] = { 0x42, 0x34, 0x00, 0x01, 0x51, 0x10 };
    send (juce::MidiMessage::createSysExMessage (request, 6));
    auto replies = answers();
    ASSERT_EQ (replies.size(), 1u);
    // 1179 raw bytes are the start and end bytes around 1177 bytes of data, which
    // decodeProgramDump reads on channel 5.
    ASSERT_EQ (replies[0].getRawDataSize(), 1179);
    const auto decoded = decodeProgramDump (replies[0].getSysExData(), (size_t) replies[0].getSysExDataSize(), 5);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, loadLectroFlute());

    auto edited = loadLectroFlute();
    edited[16] = 4;
    edited[200] = 0x99;
    // Sending a dump fills only the edit buffer; the store request below is what writes a stored
    // program.
    const auto payload = encodeProgramDump (edited, 5);
    send (juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size()));
    EXPECT_EQ (synth->editBuffer(), edited);
    EXPECT_FALSE (synth->storedProgramWritten());

    const uint8_t storeRequest[] = { 0x42, 0x34, 0x00, 0x01, 0x51, 0x11, 0x00, 0x00 };
    send (juce::MidiMessage::createSysExMessage (storeRequest, 8));
    EXPECT_TRUE (synth->storedProgramWritten());
}

TEST_F (Emulator, TakesTheParameterMessagesOfEveryRowIntoItsEditBuffer)
{
    for (int row = 0; row < kParameterCount; ++row)
    {
        const auto& spec = kParameterTable[(size_t) row];
        // Rows on these CCs without an NRPN are skipped, since which row a shared CC reaches
        // depends on another row's current value.
        const bool shared = spec.ccNumber == 103 || spec.ccNumber == 54 || spec.ccNumber == 104 || spec.ccNumber == 96;
        if (shared && spec.nrpnNumber < 0)
            continue;   // addressed only while its type is current: see below

        // Minimum, maximum and midpoint, e.g. 0, 1023 and 511 for a 0 to 1023 row, each sent as
        // buildParameterMessages builds it.
        for (int value : { spec.minValue, spec.maxValue, (spec.minValue + spec.maxValue) / 2 })
        {
            for (const auto& m : buildParameterMessages (row, value))
                sendCc (m.controller, m.value);
            EXPECT_EQ (synth->parameterValue (row), value) << spec.id;
        }
    }

    // Mod FX rows share CC 96: the one of the current type takes it.
    const int phaser = findParameterIndex ("program.mod_fx_phaser");
    const int flanger = findParameterIndex ("program.mod_fx_flanger");
    const int phaserBefore = synth->parameterValue (phaser);
    // Setting the type row to 4 makes the flanger row current, so 5 on CC 96 lands there and the
    // phaser row keeps its value.
    for (const auto& m : buildParameterMessages (findParameterIndex ("program.mod_fx_type"), 4))
        sendCc (m.controller, m.value);
    for (const auto& m : buildParameterMessages (flanger, 5))
        sendCc (m.controller, m.value);
    EXPECT_EQ (synth->parameterValue (flanger), 5);
    EXPECT_EQ (synth->parameterValue (phaser), phaserBefore);
}

TEST_F (Emulator, KnobsItTurnsMapBackToTheirRowAndValue)
{
    for (auto [row, value] : std::vector<std::pair<int, int>> { { 0, 805 }, { 6, 2 }, { 2, 90 }, { 21, 1023 }, { 46, 4 } })
    {
        synth->turnKnob (row, value);
        EXPECT_EQ (synth->parameterValue (row), value);

        // A fresh KnownState for each row; if several answers map to a change, the last one is
        // what is checked.
        KnownState known;
        std::optional<ParameterChange> mapped;
        for (const auto& m : answers())
            if (auto change = mapControllerToParameter (known, m.getControllerNumber(), m.getControllerValue()))
                mapped = change;
        ASSERT_TRUE (mapped.has_value()) << row;
        EXPECT_EQ (mapped->row, row);
        EXPECT_EQ (mapped->value, value);
    }
}

TEST_F (Emulator, ChangesProgramsByBankSelectAndProgramChange)
{
    sendCc (0, 0);
    sendCc (32, 4);
    send (juce::MidiMessage::programChange (1, 99));
    // Bank 4 with program change 99 gives 500, and 101 below gives bank value 1 with program
    // change 0: programs count from 1, 100 to a bank.
    EXPECT_EQ (synth->currentProgram(), 500);
    EXPECT_EQ (synth->editBuffer(), synth->storedProgram (500));
    EXPECT_NE (synth->storedProgram (500), synth->storedProgram (499));

    synth->selectProgram (101);
    const auto sent = answers();
    ASSERT_EQ (sent.size(), 3u);
    // Three messages come back: two controllers, the second carrying the bank, then the program
    // change.
    EXPECT_EQ (sent[1].getControllerValue(), 1);
    EXPECT_EQ (sent[2].getProgramChangeNumber(), 0);
    EXPECT_EQ (synth->editBuffer(), synth->storedProgram (101));
    EXPECT_FALSE (synth->storedProgramWritten());
}

TEST_F (Emulator, KeepsTrackOfNotesSustainBendAndVolume)
{
    send (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100));
    send (juce::MidiMessage::noteOn (1, 64, (uint8_t) 100));
    send (juce::MidiMessage::noteOn (2, 67, (uint8_t) 100));     // another channel
    send (juce::MidiMessage::noteOn (1, 64, (uint8_t) 0));
    sendCc (64, 127);
    send (juce::MidiMessage::pitchWheel (1, 100));
    for (auto [c, v] : std::vector<std::pair<int, int>> { { 99, 0 }, { 98, 127 }, { 63, 5 }, { 6, 100 } })
        sendCc (c, v);

    // A note-on with velocity 0 counts as a release, so 64 is let go, and channel 2's note is
    // ignored, leaving only 60.
    EXPECT_EQ (synth->heldNotes(), std::vector<int> { 60 });
    EXPECT_TRUE (synth->sustainDown());
    EXPECT_EQ (synth->pitchBend(), 100);
    // 12805 = 100 × 128 + 5: CC 6 gives the high seven bits and CC 63 the low seven of the NRPN
    // chosen by CCs 99 and 98.
    EXPECT_EQ (synth->masterVolume(), 12805);
}

// An emulator on a clock of the test's, its ports open.
struct OnItsClock
{
    OnItsClock()
    {
        in = synth->openInput (synth->inputIdentifier(), collector);
        out = synth->openOutput (synth->outputIdentifier());
        in->start();
    }

    // Atomic because the emulator may read its clock from another thread; declared before synth so
    // the clock lambda reads a built value.
    std::atomic<double> now { 0.0 };
    std::shared_ptr<EmulatedSynth> synth = std::make_shared<EmulatedSynth> ([this] { return now.load(); });
    Collector collector;
    std::unique_ptr<MidiInputPort> in;
    std::unique_ptr<MidiOutputPort> out;
};

TEST_F (Emulator, AnswersLateOnItsClock)
{
    OnItsClock rig;
    rig.synth->replyDelayMs = 300.0;

    const uint8_t identity[] = { 0x7e, 0x7f, 0x06, 0x01 };
    rig.out->sendMessageNow (juce::MidiMessage::createSysExMessage (identity, 4));
    ASSERT_TRUE (rig.synth->waitUntilDelivered());
    // With a 300 ms reply delay and the clock at 0, the identity reply is still held back.
    EXPECT_TRUE (rig.collector.take().empty());

    rig.now = 300.0;
    ASSERT_TRUE (rig.synth->waitUntilDelivered());
    EXPECT_EQ (rig.collector.take().size(), 1u);
    // The record keeps the time the request arrived, not the time of the reply.
    EXPECT_EQ (rig.synth->received().front().timeMs, 0.0);
}

// A slow cable holds what the session sends and what the synthesizer sends,
// each in its order, so that messages cross on it.
TEST_F (Emulator, SlowCableDelaysBothWaysAndKeepsTheOrder)
{
    OnItsClock rig;
    rig.synth->cableDelayMs = 5.0;

    const int cutoff = findParameterIndex ("program.cutoff");
    const int octave = findParameterIndex ("program.vco_1_octave");     // one CC, 127 for 3 and 0 for 0
    const int before = rig.synth->parameterValue (cutoff);
    rig.synth->turnKnob (octave, 3);
    for (const auto& m : buildParameterMessages (cutoff, 800))
        rig.out->sendMessageNow (juce::MidiMessage::controllerEvent (1, m.controller, m.value));
    const uint8_t dumpRequest[] = { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 };
    rig.out->sendMessageNow (juce::MidiMessage::createSysExMessage (dumpRequest, 6));

    // Made quick while messages are on it, it still delivers those first.
    rig.now = 2.0;
    // Zero delay now does not let the knob's second message overtake the first: both wait until 5
    // ms.
    rig.synth->cableDelayMs = 0.0;
    rig.synth->turnKnob (octave, 0);
    ASSERT_TRUE (rig.synth->waitUntilDelivered());
    EXPECT_TRUE (rig.collector.take().empty());
    EXPECT_EQ (rig.synth->parameterValue (cutoff), before);
    EXPECT_TRUE (rig.synth->inFlight());

    rig.now = 5.0;
    ASSERT_TRUE (rig.synth->waitUntilDelivered());
    const auto got = rig.collector.take();
    // The emulator's two knob controllers, 127 then 0, then the dump answer; by this time the
    // cutoff messages have also landed.
    ASSERT_EQ (got.size(), 3u);
    EXPECT_EQ (got[0].getControllerValue(), 127);
    EXPECT_EQ (got[1].getControllerValue(), 0);
    EXPECT_TRUE (got[2].isSysEx());
    EXPECT_EQ (rig.synth->parameterValue (cutoff), 800);
    EXPECT_FALSE (rig.synth->inFlight());
}

// Armed actions go out with the next dump, before it (and in it) or after it;
// what a program change or dump of the session's replaced is kept by its send.
TEST_F (Emulator, ArmedActionsLandWithTheNextDumpAndReplacedSoundsAreKept)
{
    const int cutoff = findParameterIndex ("program.cutoff");
    // The knob is armed to go out before the dump and show in it, the program change to follow it,
    // as the answers below bear out.
    synth->armAroundNextDump (EmulatedSynth::AroundDump::knob, true, 0, 255);
    synth->armAroundNextDump (EmulatedSynth::AroundDump::program, false, 0, 49);
    const auto rows = synth->reportableRows();
    ASSERT_EQ (rows.front(), cutoff);

    const uint8_t dumpRequest[] = { 0x42, 0x30, 0x00, 0x01, 0x51, 0x10 };
    send (juce::MidiMessage::createSysExMessage (dumpRequest, 6));
    const auto got = answers();
    ASSERT_EQ (got.size(), 6u);     // CC 63 and CC 43, the dump, bank select and program change
    EXPECT_EQ (got[1].getControllerNumber(), 43);
    ASSERT_TRUE (got[2].isSysEx());
    EmulatedSynth::ProgramImage dumped {};
    // Skips the 6 header bytes; 1171 packed bytes follow, so 6 + 1171 = 1177 data bytes.
    ASSERT_TRUE (EmulatedSynth::unpack7 (got[2].getSysExData() + 6, 1171, dumped));
    EXPECT_EQ (readProgramValue (dumped, cutoff), 1023);
    EXPECT_TRUE (got[5].isProgramChange());
    EXPECT_EQ (synth->currentProgram(), 50);
    EXPECT_EQ (synth->armedCount(), 0);

    const auto held = synth->editBuffer();
    // A program change from the session replaces the edit buffer, and the image it replaced is
    // kept, tagged with that send's count.
    send (juce::MidiMessage::programChange (1, 6));
    const auto replaced = synth->replacedImages();
    ASSERT_EQ (replaced.size(), 1u);
    EXPECT_EQ (replaced[0].bySend, synth->sessionSendCount());
    EXPECT_EQ (replaced[0].before, held);
}
