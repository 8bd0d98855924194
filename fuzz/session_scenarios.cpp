// The session's promises under any sequence: the input bytes choose a sequence
// of the user's, the synthesizer's and the machine's actions (four bytes a
// step: the action, two bytes of detail, a wait) that the scenario driver plays
// against a processor, its editor and the emulated synthesizer on one stepped
// clock. A broken promise is a finding: the sequence is printed and the run
// aborts.

#include "support/ScenarioDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// Made once and never shut down: at exit JUCE's list of objects to delete at
// shutdown is gone before a static initialiser would get to it.
void juceForTheRun()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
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

    if (! driver.broken.empty())
    {
        std::fprintf (stderr, "promise broken: %s\nsequence:\n%s", driver.broken.front().c_str(),
                      driver.report().c_str());
        std::abort();
    }
    return 0;
}
