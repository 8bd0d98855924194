#include "BenchmarkRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE is set up before any benchmark code runs and shut down after the last.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return runBenchmarks (argc, argv);
}
