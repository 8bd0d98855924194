/*
 * Tests the session's own MIDI clock and transport, its reading of the synthesizer's transport,
 * and step recording, against an emulated synthesizer in simulated time. Most tests call
 * connectLive, then drive the session with requestTransport or with messages sent from the
 * synthesizer, then advance time and check two things: the times at which Clock, Start and Stop
 * reach the synthesizer, and the session's atomic fields such as transportRunning,
 * transportRequested, transportReceived and clockTicks. The step-recording tests read
 * incomingEdits while holding sessionMutex. The last test runs a DeviceSession on the real worker
 * thread and clock.
 */
#include "support/SteppedSession.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isClock (const juce::MidiMessage& m) { return m.isMidiClock(); }
bool isStart (const juce::MidiMessage& m) { return m.isMidiStart(); }
bool isStop (const juce::MidiMessage& m)  { return m.isMidiStop(); }

double tickPeriod (double bpm) { return 60000.0 / (bpm * 24.0); }

void setTempo (SteppedSynthRig& rig, int tenths)
{
    // The tempo lives in tenths of a bpm: the low byte goes at offset 164 and the high bits go in
    // the low nibble of 165, whose upper nibble is kept. For example, 1200 gives 176 and 4, and
    // 3500 gives 172 and 13.
    auto image = rig.synth->editBuffer();
    image[164] = (uint8_t) (tenths % 256);
    image[165] = (uint8_t) ((image[165] & 0xf0) | tenths / 256);
    rig.synth->setEditBuffer (image);
}

// Starts the own transport; returns the time the request was taken (the
// first tick goes out in that pass).
double startTransport (SteppedSynthRig& rig)
{
    rig.session->requestTransport (true);
    // Waits at most 50 ms for the first tick. Because that tick goes out in the pass that takes
    // the request, its time is the time the request was taken.
    EXPECT_TRUE (rig.advanceUntil ([&] { return rig.countReceived (isClock) > 0; }, 50.0));
    return rig.receivedTimes (isClock).front();
}

// The synthesizer sends the message so that the session handles it at time t.
void synthSendsAt (SteppedSynthRig& rig, double t, const juce::MidiMessage& message)
{
    // Stops 1 ms short of t, so the message is sent then and the next 1 ms step brings the session
    // to t, where it handles it.
    rig.advance (t - 1.0 - rig.now);
    rig.synth->sendFromSynth (message);
    rig.advance (1.0);
}
} // namespace

//==============================================================================
// Own transport and clock

TEST (Clock, StartsAtTheRequestAndStartGoes150msLaterCountingFromThere)
{
    SteppedSynthRig rig;
    rig.connectLive();
    const double taken = startTransport (rig);
    EXPECT_TRUE (rig.sawStatus ("Starting sequence: XD Clock Source must be Auto (USB), En Rx Transport On."));
    EXPECT_TRUE (rig.session->transportRunning.load());
    EXPECT_TRUE (rig.session->transportRequested.load());
    EXPECT_FALSE (rig.session->transportReceived.load());

    rig.advance (2000.0);

    const auto starts = rig.receivedTimes (isStart);
    ASSERT_EQ (starts.size(), 1u);
    // Start follows the request by exactly 150 ms of simulated time.
    EXPECT_DOUBLE_EQ (starts[0], taken + 150.0);

    // Ticks before the Start run on the same grid but are not counted.
    const auto ticks = rig.receivedTimes (isClock);
    const double period = tickPeriod (120.0);
    int counted = 0;
    // A double so that it can be compared exactly in the grid time below; it counts the uncounted
    // ticks before Start.
    double k = 0;
    for (double t : ticks)
    {
        if (t < starts[0])
        {
            EXPECT_NEAR (t, taken + k++ * period, 1.0);
            continue;
        }
        // From the Start on, on a grid of its own: no drift, at most one pass late.
        const double due = starts[0] + counted * period;
        EXPECT_GE (t, due - 1e-6);
        EXPECT_LE (t, due + 1.0 + 1e-6);
        ++counted;
    }
    // Pre-Start ticks fall at 0, 20.83, …, 145.8 ms, which is 8 ticks before the Start at 150 ms.
    EXPECT_EQ (k, 8);
    EXPECT_EQ (rig.session->clockTicks.load(), counted);
    // The mean interval between counted ticks must match the period within 0.05 ms, which shows no
    // drift builds up over 2 s.
    EXPECT_NEAR ((ticks.back() - starts[0]) / (counted - 1), period, 0.05);
}

namespace
{
// tenths is the program's stored tempo; clockedBpm is the rate the clock is expected to run at
// after clamping.
struct TempoCase { const char* name; int tenths; double clockedBpm; };

class ClockTempo : public ::testing::TestWithParam<TempoCase> {};
} // namespace

TEST_P (ClockTempo, TicksAtTheProgramsTempoClamped)
{
    const auto& c = GetParam();
    SteppedSynthRig rig;
    // Set before connecting so that the session takes the tempo from its read on connect; tempoBpm
    // keeps the unclamped value.
    setTempo (rig, c.tenths);
    rig.connectLive();
    EXPECT_DOUBLE_EQ (rig.session->tempoBpm.load(), c.tenths / 10.0);

    startTransport (rig);
    rig.advance (3000.0);

    const auto ticks = rig.receivedTimes (isClock);
    const double start = rig.receivedTimes (isStart).at (0);
    std::vector<double> afterStart;
    for (double t : ticks)
        if (t >= start)
            afterStart.push_back (t);
    ASSERT_GE (afterStart.size(), 5u);
    // The mean spacing over the ticks from Start on. At 10 bpm the period is 250 ms, so 3000 ms
    // still yields more than the 5 ticks needed.
    const double mean = (afterStart.back() - afterStart.front()) / (double) (afterStart.size() - 1);
    EXPECT_NEAR (mean, tickPeriod (c.clockedBpm), 0.1);
}

// 5.0 bpm is clocked at 10 and 350.0 bpm at 300; 120 is taken as it is.
INSTANTIATE_TEST_SUITE_P (Tempos, ClockTempo, ::testing::Values (
    TempoCase { "Program120", 1200, 120.0 },
    TempoCase { "Program5IsClockedAt10", 50, 10.0 },
    TempoCase { "Program350IsClockedAt300", 3500, 300.0 }),
    [] (const auto& p) { return std::string (p.param.name); });

namespace
{
struct StallCase { const char* name; double stallMs; };

class ClockStall : public ::testing::TestWithParam<StallCase> {};
} // namespace

TEST_P (ClockStall, SkipsMissedTicksOnlyAfterMoreThan100msLag)
{
    const auto& c = GetParam();
    SteppedSynthRig rig;
    rig.connectLive();
    startTransport (rig);
    rig.advance (400.0);

    // Just after a tick, the worker stalls.
    const int before = rig.countReceived (isClock);
    // Waits at most 30 ms for a fresh tick so that t0 falls just after it; nextDue is the grid
    // time of the tick that was due next.
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.countReceived (isClock) > before; }, 30.0));
    const double t0 = rig.now;
    const double nextDue = rig.session->nextClockMs;
    rig.synth->clearReceived();

    // A single pass at t0 + stall stands for a worker that did nothing during the stall. The
    // asserts below show it sends one tick there and another 1 ms later, one per pass.
    rig.passAt (t0 + c.stallMs);
    rig.advance (300.0);

    const auto ticks = rig.receivedTimes (isClock);
    ASSERT_GE (ticks.size(), 3u);
    EXPECT_DOUBLE_EQ (ticks[0], t0 + c.stallMs);
    EXPECT_DOUBLE_EQ (ticks[1], t0 + c.stallMs + 1.0);

    const double period = tickPeriod (120.0);
    if (c.stallMs > 100.0)
    {
        // The grid restarts 1 ms after the stall; the missed ticks are gone.
        EXPECT_NEAR (ticks[2], t0 + c.stallMs + 1.0 + period, 1.0);
        // Ticks at the stall and 1 ms later, then one per period over the remaining 299 ms: at 120
        // bpm floor(299 / 20.83) = 14, so 16 in all.
        EXPECT_EQ ((int) ticks.size(), 2 + (int) std::floor ((300.0 - 1.0 - 1e-9) / period));
    }
    else
    {
        // Every missed tick goes out, one per pass, then the old grid goes on.
        const int due = (int) std::floor ((t0 + c.stallMs + 300.0 - nextDue) / period) + 1;
        EXPECT_EQ ((int) ticks.size(), due);
        EXPECT_NEAR (ticks.back(), nextDue + (due - 1) * period, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Stalls, ClockStall, ::testing::Values (
    StallCase { "Of150ms", 150.0 }, StallCase { "Of50ms", 50.0 }),
    [] (const auto& p) { return std::string (p.param.name); });

// Stop must arrive within 15 ms both when idle and after running. After it no tick comes later
// than the Stop, no new Start is sent, and transportRequested stays set.
TEST (Clock, StopGoesAtOnceAlsoWhenNothingRuns)
{
    SteppedSynthRig rig;
    rig.connectLive();

    rig.session->requestTransport (false);
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.countReceived (isStop) == 1; }, 15.0));
    EXPECT_FALSE (rig.session->transportRunning.load());

    startTransport (rig);
    rig.advance (300.0);
    rig.synth->clearReceived();
    rig.session->requestTransport (false);
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.countReceived (isStop) == 1; }, 15.0));
    const double stopped = rig.receivedTimes (isStop).front();
    rig.advance (200.0);

    for (double t : rig.receivedTimes (isClock))
        EXPECT_LE (t, stopped);
    EXPECT_FALSE (rig.session->transportRunning.load());
    EXPECT_TRUE (rig.session->transportRequested.load());
    EXPECT_EQ (rig.countReceived (isStart), 0);
}

TEST (Clock, HardwareProgramChangeLeavesTheClockRunning)
{
    SteppedSynthRig rig;
    rig.connectLive();
    startTransport (rig);
    rig.advance (300.0);
    // Set so that the check below shows a hardware program change turns step recording off without
    // stopping the clock.
    rig.session->stepRecordEnabled = true;

    rig.synth->selectProgram (4);
    rig.advance (2.0);
    EXPECT_EQ (rig.session->currentProgram.load(), 4);
    EXPECT_FALSE (rig.session->stepRecordEnabled.load());
    rig.synth->clearReceived();
    rig.advance (200.0);

    EXPECT_TRUE (rig.session->transportRunning.load());
    // 200 ms at 120 bpm holds about 9.6 periods, so at least 9 ticks.
    EXPECT_GE (rig.countReceived (isClock), 9);
    EXPECT_EQ (rig.countReceived (isStop), 0);
}

//==============================================================================
// Transport from the synthesizer

namespace
{
// A transport message sent by the synthesizer at afterRequestMs after the session's own request;
// echo says whether the session must treat it as a reply to its own transport.
struct TransportEchoCase
{
    const char* name;
    uint8_t status;     // FA Start, FB Continue, FC Stop
    double afterRequestMs;
    bool echo;
};

class TransportReport : public ::testing::TestWithParam<TransportEchoCase> {};
} // namespace

// In every case the report is marked received. Only for an echo do transportRequested and
// sendingClock stay set and the own clock keep ticking. A Stop leaves the transport not running.
TEST_P (TransportReport, EchoKeepsTheOwnClockOtherwiseTheSynthesizerTakesOver)
{
    const auto& c = GetParam();
    SteppedSynthRig rig;
    rig.connectLive();
    const double taken = startTransport (rig);

    synthSendsAt (rig, taken + c.afterRequestMs, juce::MidiMessage (c.status));

    EXPECT_TRUE (rig.session->transportReceived.load());
    EXPECT_EQ (rig.session->transportRequested.load(), c.echo);
    EXPECT_EQ (rig.session->sendingClock, c.echo);
    EXPECT_EQ (rig.session->transportRunning.load(), c.status != 0xfc);

    rig.synth->clearReceived();
    rig.advance (400.0);
    // 400 ms at 120 bpm is about 19 periods, so 18 allows for a partial one.
    if (c.echo)
        EXPECT_GE (rig.countReceived (isClock), 18);
    else
        EXPECT_EQ (rig.countReceived (isClock) + rig.countReceived (isStart), 0);
}

INSTANTIATE_TEST_SUITE_P (Reports, TransportReport, ::testing::Values (
    TransportEchoCase { "StartAfter200msIsAnEcho", 0xfa, 200.0, true },
    TransportEchoCase { "ContinueAfter200msIsAnEcho", 0xfb, 200.0, true },
    TransportEchoCase { "StartAfter100msBeforeOwnStartIsAnEcho", 0xfa, 100.0, true },
    TransportEchoCase { "StartAfter500msIsNot", 0xfa, 500.0, false },
    TransportEchoCase { "StopAfter100msIsNot", 0xfc, 100.0, false }),
    [] (const auto& p) { return std::string (p.param.name); });

// The synthesizer's ticks count only while its own Start or Continue holds the transport and the
// session has not requested its own.
TEST (TransportReport, SynthesizersClockIsCountedOnlyWhileItsTransportRuns)
{
    SteppedSynthRig rig;
    rig.connectLive();

    auto sendTicks = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
            rig.synth->sendFromSynth (juce::MidiMessage::midiClock());
        // Waits until every tick has reached the session before the count is read.
        ASSERT_TRUE (rig.synth->waitUntilDelivered());
    };

    sendTicks (3);
    EXPECT_EQ (rig.session->clockTicks.load(), 0);      // nothing runs

    rig.synth->sendFromSynth (juce::MidiMessage::midiStart());
    rig.advance (1.0);
    EXPECT_TRUE (rig.session->transportRunning.load());
    EXPECT_FALSE (rig.session->transportRequested.load());
    sendTicks (10);
    EXPECT_EQ (rig.session->clockTicks.load(), 10);

    // The own transport takes over: the synthesizer's ticks no longer count.
    rig.session->requestTransport (true);
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->transportRequested.load(); }, 15.0));
    // Requesting the own transport resets the count and stops counting the synthesizer's ticks.
    EXPECT_EQ (rig.session->clockTicks.load(), 0);
    sendTicks (5);
    EXPECT_EQ (rig.session->clockTicks.load(), 0);

    // A Stop from the synthesizer long after the request: no echo.
    rig.advance (400.0);
    rig.synth->sendFromSynth (juce::MidiMessage::midiStop());
    rig.advance (1.0);
    const int counted = rig.session->clockTicks.load();
    sendTicks (5);
    EXPECT_EQ (rig.session->clockTicks.load(), counted);
    EXPECT_FALSE (rig.session->transportRunning.load());
}

// Continue after Stop resumes from the kept count (10 then 15); a new Start sets it back to 0.
TEST (TransportReport, ContinueKeepsTheTickCountOnlyStartResetsIt)
{
    SteppedSynthRig rig;
    rig.connectLive();
    auto synthPlays = [&] (const juce::MidiMessage& message)
    {
        rig.synth->sendFromSynth (message);
        rig.advance (1.0);
    };
    auto synthTicks = [&] (int n)
    {
        rig.synth->sendClockTicks (n);
        ASSERT_TRUE (rig.synth->waitUntilDelivered());
    };

    synthPlays (juce::MidiMessage::midiStart());
    synthTicks (10);
    synthPlays (juce::MidiMessage::midiStop());
    synthPlays (juce::MidiMessage::midiContinue());
    EXPECT_TRUE (rig.session->transportRunning.load());
    EXPECT_EQ (rig.session->clockTicks.load(), 10);
    synthTicks (5);
    EXPECT_EQ (rig.session->clockTicks.load(), 15);

    synthPlays (juce::MidiMessage::midiStart());
    EXPECT_EQ (rig.session->clockTicks.load(), 0);
}

//==============================================================================
// Step recording

namespace
{
// Step s (0–15) owns a 52-byte block at 190 + 52s. The note goes in its first slot, the velocity
// at +8 and 0xb6 at +16. Bit s % 8 is set in bytes 162 + s/8 and 170 + s/8. The other seven
// velocity slots are zeroed, and the top bit of the other seven slots after +16 is cleared. For s
// = 2 that gives b = 294 and bit 4.
std::vector<BufferEdit> expectedStepEdits (int s, int note, int velocity)
{
    const int b = 190 + 52 * s;
    const int bit = 1 << (s % 8);
    std::vector<BufferEdit> edits { { b, 0xff, note }, { b + 8, 0xff, velocity }, { b + 16, 0xff, 0xb6 },
                                    { 162 + s / 8, bit, bit }, { 170 + s / 8, bit, bit } };
    for (int i = 1; i < 8; ++i)
    {
        edits.push_back ({ b + 8 + i, 0xff, 0 });
        edits.push_back ({ b + 16 + i, 0x80, 0 });
    }
    return edits;
}

// Order and length must match as well as each field.
bool sameEdits (const std::vector<BufferEdit>& a, const std::vector<BufferEdit>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const BufferEdit& x, const BufferEdit& y)
                       { return x.offset == y.offset && x.mask == y.mask && x.value == y.value; });
}
} // namespace

TEST (StepRecording, NoteAtStepThreeBecomesItsNineteenEditsAndIsWritten)
{
    SteppedSynthRig rig;

    // Step 3 holds something in every slot, so that each edit shows.
    auto image = rig.synth->editBuffer();
    // Step 3 in the display is index 2, so its block starts at 294.
    const int b = 190 + 52 * 2;
    for (int i = 0; i < 8; ++i)
    {
        image[(size_t) (b + i)] = 0x11;
        image[(size_t) (b + 8 + i)] = 0x55;
        image[(size_t) (b + 16 + i)] = 0xff;
    }
    // Bit 0 is preset so that the final 0x05 shows the edit ORs in bit 2 and keeps what was there.
    image[162] = 0x01;
    image[170] = 0x01;
    rig.synth->setEditBuffer (image);
    rig.connectLive();

    rig.session->stepRecordEnabled = true;
    rig.session->stepRecordStep = 2;
    // noteOn on channel 1 is the one recorded; the status byte 0x91 (channel 2) in the cases below
    // is ignored.
    rig.synth->sendFromSynth (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.advance (1.0);

    {
        const std::lock_guard<std::mutex> lock (rig.session->sessionMutex);
        const auto& queued = rig.session->incomingEdits;
        EXPECT_EQ (queued.size(), 19u);
        EXPECT_TRUE (sameEdits (queued, expectedStepEdits (2, 60, 100)));
        std::vector<int> offsets;
        for (const auto& e : queued)
            offsets.push_back (e.offset);
        EXPECT_EQ (offsets, (std::vector<int> { 294, 302, 310, 162, 170, 303, 311, 304, 312, 305, 313,
                                                306, 314, 307, 315, 308, 316, 309, 317 }));
    }
    // The index moves from 2 to 3, while the status shows the 1-based number, 4.
    EXPECT_EQ (rig.session->stepRecordStep.load(), 3);
    EXPECT_EQ (rig.statuses.back(), "Step note received. Next step 4");

    // After 600 ms the queued edits are written. Clearing the top bit of 0xff leaves 0x7f, and one
    // backup named for a buffer edit is saved first.
    rig.advance (600.0);
    auto expected = image;
    expected[(size_t) b] = 60;
    expected[(size_t) b + 8] = 100;
    expected[(size_t) b + 16] = 0xb6;
    for (int i = 1; i < 8; ++i)
    {
        expected[(size_t) (b + 8 + i)] = 0;
        expected[(size_t) (b + 16 + i)] = 0x7f;
    }
    expected[162] = 0x05;
    expected[170] = 0x05;
    EXPECT_EQ (rig.synth->editBuffer(), expected);
    ASSERT_EQ (rig.backupFiles().size(), 1);
    EXPECT_TRUE (rig.backupFiles()[0].getFileName().endsWith ("-before-buffer-edit.syx"));
}

TEST (StepRecording, TheSixteenthStepWrapsToTheFirst)
{
    SteppedSynthRig rig;
    rig.connectLive();
    rig.session->stepRecordEnabled = true;
    rig.session->stepRecordStep = 15;
    rig.synth->sendFromSynth (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 1));
    rig.advance (1.0);

    const std::lock_guard<std::mutex> lock (rig.session->sessionMutex);
    EXPECT_TRUE (sameEdits (rig.session->incomingEdits, expectedStepEdits (15, 72, 1)));
    // For s = 15 the bit goes in the second byte of each pair: 162 + 1 = 163, with 1 << 7 = 0x80.
    EXPECT_EQ (rig.session->incomingEdits[3].offset, 163);
    EXPECT_EQ (rig.session->incomingEdits[3].mask, 0x80);
    EXPECT_EQ (rig.session->stepRecordStep.load(), 0);
    EXPECT_EQ (rig.statuses.back(), "Step note received. Next step 1");
}

namespace
{
// recording sets stepRecordEnabled. Each case sends a note-on-shaped message the session must not
// record, and the step index must stay at 4.
struct NotRecordedCase { const char* name; uint8_t status; uint8_t velocity; bool recording; };

class StepRecordingIgnores : public ::testing::TestWithParam<NotRecordedCase> {};
} // namespace

TEST_P (StepRecordingIgnores, RecordsNothing)
{
    const auto& c = GetParam();
    SteppedSynthRig rig;
    rig.connectLive();
    rig.session->stepRecordEnabled = c.recording;
    rig.session->stepRecordStep = 4;
    rig.synth->sendFromSynth (juce::MidiMessage (c.status, 60, c.velocity));
    rig.advance (1.0);

    const std::lock_guard<std::mutex> lock (rig.session->sessionMutex);
    EXPECT_TRUE (rig.session->incomingEdits.empty());
    EXPECT_EQ (rig.session->stepRecordStep.load(), 4);
    EXPECT_TRUE (rig.statuses.empty());
}

INSTANTIATE_TEST_SUITE_P (Cases, StepRecordingIgnores, ::testing::Values (
    NotRecordedCase { "VelocityZero", 0x90, 0, true },
    NotRecordedCase { "OtherChannel", 0x91, 100, true },
    NotRecordedCase { "NoteOff", 0x80, 64, true },
    NotRecordedCase { "RecordingOff", 0x90, 100, false }),
    [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// With the real worker thread and clock

// Connected, the worker waits only 2 ms between passes, and each pass sends at
// most one tick: a longer wait would let the clock fall far behind. The bound
// is loose so that a loaded machine passes it; it guards the wait, not speed.
TEST (RealWorker, OwnClockKeepsItsRateWhileConnected)
{
    // Real timing: passes run on the worker thread against the wall clock instead of stepped time.
    SessionRig rig (SessionRig::Timing::real);
    auto& synth = *rig.synth;
    DeviceSession session (rig.sessionOptions());
    session.connectPorts (synth.inputIdentifier(), synth.outputIdentifier());

    // Polls for up to 1000 × 5 ms = 5 s for the connection to go live.
    for (int i = 0; i < 1000 && ! session.isLiveEnabled(); ++i)
        juce::Thread::sleep (5);
    ASSERT_TRUE (session.isLiveEnabled());
    ASSERT_EQ (session.tempoBpm.load(), 120.0);     // the program read's tempo

    session.requestTransport (true);
    ASSERT_TRUE (synth.waitForReceived (isStart));

    const double from = rig.clock();
    juce::Thread::sleep (1000);
    const double to = rig.clock();

    const auto received = synth.received();
    const auto ticks = std::count_if (received.begin(), received.end(), [&] (const EmulatedSynth::Received& r)
                                      { return r.message.isMidiClock() && r.timeMs >= from && r.timeMs <= to; });
    // At 120 bpm a second holds about 48 ticks; half that is enough to catch a long wait between
    // passes.
    EXPECT_GE ((double) ticks, 0.5 * (to - from) / tickPeriod (120.0));
}
