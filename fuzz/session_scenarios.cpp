// The session's promises under any sequence: the input bytes choose a sequence
// of the user's, the synthesizer's and the machine's actions (four bytes a
// step: the action, two bytes of detail, a wait) that the scenario driver plays
// against a processor, its editor and the emulated synthesizer on one stepped
// clock. A broken promise is a finding: the sequence is printed and the run
// aborts.
//
// KESTRO_SCENARIO_SURVEY=<folder>: a finding does not abort; the first input
// of each kind of broken promise is written to the folder, and the kind, the
// executions and the seconds until then are printed. For measuring how soon
// each kind is found, never in CI. KESTRO_SCENARIO_TRACE=1: every sequence
// played is printed, broken or not.

#include "support/ScenarioDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

namespace
{
// Made once and never shut down: at exit JUCE's list of objects to delete at
// shutdown is gone before a static initialiser would get to it.
void juceForTheRun()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

// A broken promise without its numbers and what follows its first colon.
std::string kindOf (const std::string& promise)
{
    std::string kind;
    for (char c : promise.substr (0, promise.find (':')))
    {
        if (c < '0' || c > '9')
            kind += c;
        else if (kind.empty() || kind.back() != '#')
            kind += '#';
    }
    return kind;
}

void survey (const char* folder, const ScenarioDriver& driver, const uint8_t* data, size_t size)
{
    static const auto start = std::chrono::steady_clock::now();
    static long executions = 0;
    static std::set<std::string> seen;
    ++executions;

    for (const auto& promise : driver.broken)
    {
        const auto kind = kindOf (promise);
        if (! seen.insert (kind).second)
            continue;
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::fprintf (stderr, "survey: new kind after %ld executions, %.0f s: %s\n", executions, seconds, kind.c_str());
        std::ofstream (std::string (folder) + "/kind-" + std::to_string (::getpid()) + "-" + std::to_string (seen.size()),
                       std::ios::binary)
            .write (reinterpret_cast<const char*> (data), (std::streamsize) size);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceForTheRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ScenarioDriver driver;
    driver.playBytes (data, size);

    if (std::getenv ("KESTRO_SCENARIO_TRACE") != nullptr)
        std::fprintf (stderr, "sequence:\n%s", driver.report().c_str());

    if (const char* folder = std::getenv ("KESTRO_SCENARIO_SURVEY"))
    {
        survey (folder, driver, data, size);
        return 0;
    }

    if (! driver.broken.empty())
    {
        std::fprintf (stderr, "promise broken: %s\nsequence:\n%s", driver.broken.front().c_str(),
                      driver.report().c_str());
        std::abort();
    }
    return 0;
}
