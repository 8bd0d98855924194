// Live-path latency of the device session, with its real worker thread and the
// emulated synthesizer on JUCE's high-resolution clock. Run by hand:
//   build/benchmarks/bench_session_live [edits] [notes]
//
// (a) edit to wire: from setTarget on this thread to the controller message
//     reaching the emulated synthesizer's input, live send on throughout.
// (b) live MIDI: the time a forwarded note reaches the synthesizer minus the
//     time its sample position made it due.
#include "support/SessionRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace
{
double hiRes() { return juce::Time::getMillisecondCounterHiRes(); }

// forwardMidi reads the clock once per block: remember what it read there.
thread_local bool onAudioThread = false;
thread_local double audioBlockNow = 0.0;

double sessionClock()
{
    const double t = hiRes();
    if (onAudioThread)
        audioBlockNow = t;
    return t;
}

void sleepMs (double ms)
{
    std::this_thread::sleep_for (std::chrono::microseconds ((long long) (ms * 1000.0)));
}

void report (const char* what, std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    auto at = [&] (double q) { return values[(size_t) std::min<double> ((double) values.size() - 1, q * (double) values.size())]; };
    std::printf ("%-34s n=%zu  median %.3f ms  p90 %.3f ms  p99 %.3f ms  worst %.3f ms\n", what, values.size(),
                 at (0.5), at (0.9), at (0.99), values.back());
}

bool waitFor (const std::function<bool()>& condition, double timeoutMs)
{
    const double until = hiRes() + timeoutMs;
    while (! condition())
    {
        if (hiRes() > until)
            return false;
        sleepMs (0.5);
    }
    return true;
}

// Edits of portamento (CC 5, 7 bits) at random moments 11 to 30 ms apart: a
// send always moves the readback 250 ms on, so the gate stays open.
std::vector<double> editToWire (DeviceSession& session, EmulatedSynth& synth, int edits)
{
    constexpr int portamentoRow = 3;
    std::mt19937 random (12345);
    std::uniform_real_distribution<double> gap (11.0, 30.0);
    std::vector<double> latencies;

    for (int i = 0; i < edits; ++i)
    {
        sleepMs (gap (random));
        synth.clearReceived();
        const int value = i % 128;
        const double postedAt = hiRes();
        session.setTarget (portamentoRow, value, true);

        auto isTheEdit = [value] (const juce::MidiMessage& m)
        { return m.isController() && m.getControllerNumber() == 5 && m.getControllerValue() == value; };
        if (! synth.waitForReceived (isTheEdit, 1000))
        {
            std::printf ("edit %d never reached the synthesizer\n", i);
            continue;
        }
        for (const auto& r : synth.received())
            if (isTheEdit (r.message))
            {
                latencies.push_back (r.timeMs - postedAt);
                break;
            }
    }
    return latencies;
}

// Blocks of 256 samples at 48 kHz from a thread standing in for the audio
// callback, each with two note-ons and two note-offs at random positions.
std::vector<double> liveMidi (DeviceSession& session, EmulatedSynth& synth, int notes)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr double blockMs = blockSize * 1000.0 / sampleRate;

    synth.clearReceived();
    std::vector<double> dueTimes;
    dueTimes.reserve ((size_t) notes);

    std::thread audio ([&]
    {
        onAudioThread = true;
        std::mt19937 random (6789);
        std::uniform_int_distribution<int> position (0, blockSize - 1);
        juce::MidiBuffer block;
        block.ensureSize (256);
        int note = 0;
        double nextBlock = hiRes();

        while ((int) dueTimes.size() < notes)
        {
            std::array<int, 4> at { position (random), position (random), position (random), position (random) };
            std::sort (at.begin(), at.end());
            block.clear();
            const int first = 36 + note % 40, second = 36 + (note + 1) % 40 + 40;
            note += 2;
            block.addEvent (juce::MidiMessage::noteOn (1, first, (uint8_t) 100), at[0]);
            block.addEvent (juce::MidiMessage::noteOn (1, second, (uint8_t) 100), at[1]);
            block.addEvent (juce::MidiMessage::noteOff (1, first, (uint8_t) 0), at[2]);
            block.addEvent (juce::MidiMessage::noteOff (1, second, (uint8_t) 0), at[3]);

            session.forwardMidi (block, sampleRate);
            for (int p : at)
                dueTimes.push_back (audioBlockNow + p * 1000.0 / sampleRate);

            nextBlock += blockMs;
            sleepMs (std::max (0.0, nextBlock - hiRes()));
        }
    });
    audio.join();

    auto isNote = [] (const juce::MidiMessage& m) { return m.isNoteOnOrOff(); };
    waitFor ([&]
    {
        int count = 0;
        for (const auto& r : synth.received())
            count += isNote (r.message) ? 1 : 0;
        return count >= notes;
    }, 2000.0);

    std::vector<double> lateness;
    size_t k = 0;
    for (const auto& r : synth.received())
        if (isNote (r.message) && k < dueTimes.size())
            lateness.push_back (r.timeMs - dueTimes[k++]);
    if (lateness.size() != dueTimes.size())
        std::printf ("only %zu of %zu notes reached the synthesizer\n", lateness.size(), dueTimes.size());
    return lateness;
}
} // namespace

int main (int argc, char** argv)
{
    const int edits = argc > 1 ? std::atoi (argv[1]) : 1000;
    const int notes = argc > 2 ? std::atoi (argv[2]) : 10000;

    SessionRig rig (SessionRig::Timing::real);
    auto& synth = rig.synth;
    {
        auto options = rig.sessionOptions();
        options.clock = sessionClock;
        DeviceSession session (options);

        session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        if (! waitFor ([&] { return session.isLiveEnabled(); }, 5000.0))
        {
            std::printf ("the session never came live\n");
            return 1;
        }

        std::printf ("worker wait %d ms, live batches %.0f ms apart, %d cores\n", DeviceSession::passWaitMs,
                     DeviceSession::liveSendIntervalMs, juce::SystemStats::getNumCpus());
        report ("(a) edit to wire", editToWire (session, *synth, edits));
        sleepMs (400.0);    // let the last readback finish
        report ("(b) live MIDI send minus due", liveMidi (session, *synth, notes));
    }

    return 0;
}
