#pragma once

// What a benchmark that needs JUCE runs once JUCE is set up for the process
// (JuceBenchmarkMain.cpp): the file's own, or Google Benchmark's runner
// (GoogleBenchmarkRun.cpp) for a file that holds only benchmark cases.
int runBenchmarks (int argc, char** argv);
