// MIDI clock timing with the real worker thread against the emulated
// synthesizer: 120 BPM over 10 000 ticks (about 3.5 minutes).
//   bench_session_clock [ticks]
#include "support/SessionRig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <vector>

namespace
{
// Each clock tick as the session sends it, on the real clock, from Start on.
struct TickStamps
{
    // This is called from the ports' beforeSend hook on the sending thread, hence the lock. Clock
    // ticks are kept only after a Start has set startMs, and a later Start moves startMs without
    // clearing the ticks already kept.
    void take (const juce::MidiMessage& m)
    {
        if (! m.isMidiClock() && ! m.isMidiStart())
            return;
        const double t = juce::Time::getMillisecondCounterHiRes();
        const std::lock_guard<std::mutex> lock (mutex);
        if (m.isMidiStart())
            startMs = t;
        else if (startMs > 0.0)
            tickTimes.push_back (t);
    }

    // A copy is returned under the lock, so the main thread can read it while sends keep
    // appending.
    std::vector<double> ticks()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return tickTimes;
    }

    double startTime()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return startMs;
    }

    std::mutex mutex;
    std::vector<double> tickTimes;
    double startMs = 0.0;
};

// The condition is polled every 5 ms. The budget counts 5 ms per round whatever the condition
// itself costs, and one last check runs after it is used up, so 5000 ms allows 1000 polls plus
// one.
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (condition())
            return true;
        juce::Thread::sleep (5);
    }
    return condition();
}
} // namespace

int main (int argc, char** argv)
{
    // The tick count is at least 10, so a non-numeric argument, read by atoi as 0, also gives 10.
    const int wanted = argc > 1 ? std::max (10, std::atoi (argv[1])) : 10000;
    // At 24 ticks per beat, 60000 / (120·24) = 20.8333 ms between ticks.
    const double period = 60000.0 / (120.0 * 24.0);

    TickStamps stamps;
    {
        // The rig and session live only in this block, so the session is gone before the stamps
        // are analysed.
        SessionRig rig (SessionRig::Timing::real);
        auto& synth = rig.synth;
        auto image = synth->editBuffer();
        // 1200 is split as 1200 = 4·256 + 176. 176 goes into byte 164, and 4 goes into the low
        // four bits of byte 165, whose high four bits are kept.
        image[164] = 1200 % 256;
        image[165] = (uint8_t) ((image[165] & 0xf0) | 1200 / 256);
        synth->setEditBuffer (image);
        rig.ports->beforeSend = [&] (const juce::MidiMessage& m) { stamps.take (m); };

        DeviceSession session (rig.sessionOptions());
        session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
        if (! waitFor ([&] { return session.isLiveEnabled(); }, 5000))
        {
            std::fprintf (stderr, "the session did not become live\n");
            return 1;
        }

        std::printf ("clock at 120 BPM, %d ticks (about %.0f s)...\n", wanted, wanted * period / 1000.0);
        std::fflush (stdout);
        session.requestTransport (true);
        // The wait allows the nominal run time plus 5 s, for example 208 333 + 5000 ms for 10 000
        // ticks. Its result is not checked here, because a shortfall is caught after the block.
        waitFor ([&] { return (int) stamps.ticks().size() >= wanted; }, (int) (wanted * period) + 5000);
        session.requestTransport (false);
        juce::Thread::sleep (50);
    }

    auto ticks = stamps.ticks();
    if ((int) ticks.size() < wanted)
    {
        std::fprintf (stderr, "only %d ticks arrived\n", (int) ticks.size());
        return 1;
    }
    // Ticks beyond the requested count, sent before the stop took effect, are dropped.
    ticks.resize ((size_t) wanted);

    // Each tick against the grid that starts with the first tick after Start.
    std::vector<double> lateness, intervalError;
    for (size_t k = 0; k < ticks.size(); ++k)
    {
        // The grid is anchored at the first tick, so tick 2 is due 41.667 ms after tick 0 and its
        // lateness is the difference from that.
        lateness.push_back (ticks[k] - (ticks[0] + (double) k * period));
        if (k > 0)
            intervalError.push_back (ticks[k] - ticks[k - 1] - period);
    }

    // The mean is taken over the half-open range [from, to).
    auto mean = [] (const std::vector<double>& v, size_t from, size_t to)
    { return std::accumulate (v.begin() + (long) from, v.begin() + (long) to, 0.0) / (double) (to - from); };
    double meanAbsInterval = 0.0;
    for (double e : intervalError)
        meanAbsInterval += std::abs (e);
    meanAbsInterval /= (double) intervalError.size();

    // With at least 10 ticks, tenth is at least 1, so the drift means never divide by zero.
    const size_t n = lateness.size(), tenth = n / 10;
    std::printf ("Start to first tick:            %.3f ms\n", ticks[0] - stamps.startTime());
    // Averaging over the whole span equals the mean of the n - 1 intervals, for example (last -
    // first) / 9999 for 10 000 ticks.
    std::printf ("mean interval:                  %.5f ms (nominal %.5f)\n",
                 (ticks.back() - ticks.front()) / (double) (n - 1), period);
    std::printf ("mean interval error:            %+.5f ms\n", mean (intervalError, 0, intervalError.size()));
    std::printf ("mean absolute interval error:   %.3f ms\n", meanAbsInterval);
    std::printf ("worst interval error:           %+.3f / %+.3f ms\n",
                 *std::min_element (intervalError.begin(), intervalError.end()),
                 *std::max_element (intervalError.begin(), intervalError.end()));
    std::printf ("mean lateness against the grid: %.3f ms\n", mean (lateness, 0, n));
    // The tick number printed is the 0-based index of the latest tick against the grid.
    std::printf ("worst single lateness:          %.3f ms (tick %d)\n",
                 *std::max_element (lateness.begin(), lateness.end()),
                 (int) (std::max_element (lateness.begin(), lateness.end()) - lateness.begin()));
    // A positive value means later ticks fall further behind the grid than the first tenth.
    std::printf ("drift, mean lateness of the last tenth minus the first: %+.4f ms\n",
                 mean (lateness, n - tenth, n) - mean (lateness, 0, tenth));
    return 0;
}
