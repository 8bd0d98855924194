// Run by hand: bench_editor_paint [paint|idle|idle-disconnected|idle-no-window|all] [idle seconds]
//
// paint: the editor's full paint (its own paint and every child) into an
//        image at widths 1401 and 1868, median over 300 frames.
// idle:  the processor connected to the emulated synthesizer with the panel
//        window on screen (needs a display, e.g. xvfb-run), the message loop
//        run for 30 s; CPU time of the whole process from getrusage, and of
//        each thread (message thread, session worker, the rest) from
//        /proc/self/task.
// idle-disconnected: the same with nothing connected, as a new user's window.
// idle-no-window:    connected, no editor: the processor's 60 Hz timer and
//                    the worker's passes alone.
// JUCE's message loop runs once per process: all is paint and idle only.
#include "BenchmarkRun.h"
#include "support/EditorSetup.h"
#include "support/EmulatedSynth.h"

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1e6
             + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec / 1e6;
    }

    void benchmarkPaint()
    {
        EditorSetup panel ("kestro-bench", nullptr, false);
        giveProgram (*panel.processor);
        auto& editor = panel.openEditor (false);

        for (int width : { 1401, 1868 })
        {
            const int height = juce::roundToInt (width / 2.1553846153846155);
            editor.setSize (width, height);
            juce::Image frame (juce::Image::ARGB, width, height, true);

            std::vector<double> fullMs, ownMs;
            for (int i = 0; i < 320; ++i)
            {
                editor.timerCallback();   // the state a tick leaves, as before every real frame
                juce::Graphics g (frame);
                const auto t0 = std::chrono::steady_clock::now();
                editor.paintEntireComponent (g, false);
                const auto t1 = std::chrono::steady_clock::now();
                juce::Graphics own (frame);
                editor.paint (own);
                const auto t2 = std::chrono::steady_clock::now();
                if (i >= 20)   // the first frames render the lever images once for the process
                {
                    fullMs.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
                    ownMs.push_back (std::chrono::duration<double, std::milli> (t2 - t1).count());
                }
            }
            for (auto* v : { &fullMs, &ownMs })
                std::sort (v->begin(), v->end());
            std::printf ("paint %4d x %3d: full paint median %.3f ms (p90 %.3f), editor's own paint median %.3f ms, %zu frames\n",
                         width, height, fullMs[fullMs.size() / 2], fullMs[fullMs.size() * 9 / 10],
                         ownMs[ownMs.size() / 2], fullMs.size());
        }
    }

    // CPU seconds of each of this process's threads, by thread name.
    std::map<std::string, double> threadCpuSeconds()
    {
        std::map<std::string, double> result;
        const double ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
        for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            std::ifstream in (entry.getChildFile ("stat").getFullPathName().toStdString());
            std::string line;
            std::getline (in, line);
            const auto open = line.find ('('), close = line.rfind (')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            auto name = line.substr (open + 1, close - open - 1);
            if (entry.getFileName() == juce::String ((int) getpid()))
                name = "message thread";
            std::istringstream rest (line.substr (close + 2));
            std::string field;
            double utime = 0, stime = 0;
            for (int i = 3; i <= 15 && rest >> field; ++i)
            {
                if (i == 14) utime = std::stod (field);
                if (i == 15) stime = std::stod (field);
            }
            result[name] += (utime + stime) / ticksPerSecond;
        }
        return result;
    }

    enum class IdleMode { connected, disconnected, noWindow };

    void benchmarkIdle (IdleMode mode, int seconds)
    {
        juce::Desktop::getInstance();
        XSetErrorHandler (ignoreXErrors);

        // The emulator's driver thread wakes every millisecond: it stands in for
        // the synthesizer and its driver, so a disconnected run goes without it.
        std::shared_ptr<EmulatedSynth> synth;
        if (mode != IdleMode::disconnected)
        {
            synth = std::make_shared<EmulatedSynth>();
            synth->setEditBuffer (loadLectroFlute());
        }
        EditorSetup panel ("kestro-bench", synth, true);
        auto& processor = *panel.processor;

        if (mode != IdleMode::noWindow)
        {
            auto& editor = panel.openEditor();
            editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor.setVisible (true);
        }

        if (mode != IdleMode::disconnected)
        {
            processor.connect (synth->inputIdentifier(), synth->outputIdentifier());
            if (! pumpUntil ([&] { return processor.getStatusText() == "XD values read. Live send enabled."; }, 5000))
                std::printf ("idle: not connected (%s); measuring anyway\n", processor.getStatusText().toRawUTF8());
        }
        // One run of the message loop, as the application runs it (waiting on
        // its events; runDispatchLoopUntil would poll every millisecond), and
        // once stopped it cannot run again: the measured span starts after a
        // second of settling and ends with the loop.
        std::map<std::string, double> threads0, threads1;
        double cpu0 = 0.0, cpu = 0.0, wall = 0.0;
        std::chrono::steady_clock::time_point t0;
        juce::Timer::callAfterDelay (1000, [&]
        {
            threads0 = threadCpuSeconds();
            cpu0 = cpuSeconds();
            t0 = std::chrono::steady_clock::now();
        });
        juce::Timer::callAfterDelay (1000 + seconds * 1000, [&]
        {
            wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            cpu = cpuSeconds() - cpu0;
            threads1 = threadCpuSeconds();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
        juce::MessageManager::getInstance()->runDispatchLoop();

        const char* what = mode == IdleMode::connected      ? "connected, window open"
                         : mode == IdleMode::disconnected ? "disconnected, window open"
                                                           : "connected, no window";
        std::printf ("idle %d s, %s: %.3f s CPU over %.2f s = %.2f %% of one core (status: %s)\n",
                     seconds, what, cpu, wall, 100.0 * cpu / wall, processor.getStatusText().toRawUTF8());
        for (const auto& [name, seconds1] : threads1)
        {
            const auto before = threads0.find (name);
            const double used = seconds1 - (before != threads0.end() ? before->second : 0.0);
            if (used > 0.0)
                std::printf ("  thread %-16s %.3f s = %.2f %% of one core%s\n", name.c_str(), used, 100.0 * used / wall,
                             name == "bench_editor_pa" ? " (unnamed: the emulator's driver)" : "");
        }
        if (panel.editor != nullptr)
            panel.editor->removeFromDesktop();
    }
}

int runBenchmarks (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "all";
    const int seconds = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 30;

    if (mode == "paint" || mode == "all")
        benchmarkPaint();
    if (mode == "idle" || mode == "all")
        benchmarkIdle (IdleMode::connected, seconds);
    if (mode == "idle-disconnected")
        benchmarkIdle (IdleMode::disconnected, seconds);
    if (mode == "idle-no-window")
        benchmarkIdle (IdleMode::noWindow, seconds);
    return 0;
}
