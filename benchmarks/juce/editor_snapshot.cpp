// Run by hand: bench_editor_snapshot write|compare <folder>
//
// Drives one editor through a fixed series of panel states (no program, a
// program read, live, edit and shift pages, motion mode, transport, joystick,
// knob and lever moves, three widths), renders the whole editor after each
// refresh and either writes the frames as PNG or compares them with frames
// written earlier. Used to check that a drawing change leaves every pixel as
// it was; the series runs in one editor so stale cached images show up too.
#include "BenchmarkRun.h"
#include "support/EditorSetup.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace
{
    // Height is the width divided by 2.1553846153846155 and rounded, so 1868 gives 867 and 1000
    // gives 464. The "wide" and "small" states use these two widths.
    void setSize (KestroEditor& editor, int width)
    {
        editor.setSize (width, juce::roundToInt (width / 2.1553846153846155));
    }

    // A new cleared ARGB image sized to the editor's current bounds is made on every call, so a
    // size change in an earlier state gives a frame of the new size.
    juce::Image render (KestroEditor& editor)
    {
        juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (frame);
        editor.paintEntireComponent (g, false);
        return frame;
    }

    // pixels counts the pixels that differ, largest is the biggest single-channel difference seen,
    // and area is the bounding box of the differing pixels. If the sizes differ, pixels is -1 and
    // area is left empty.
    struct Difference { int pixels = 0, largest = 0; juce::Rectangle<int> area; };

    // Two images of different size are not compared pixel by pixel. They count as different, with
    // -1 pixels and the largest difference 255.
    Difference compare (const juce::Image& a, const juce::Image& b)
    {
        Difference d;
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return { -1, 255 };
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // A pixel's difference is the largest absolute difference over its red, green,
                // blue and alpha channels. For example, (10,20,30,255) against (12,20,27,255)
                // gives 3.
                const int m = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                if (m > 0)
                {
                    ++d.pixels;
                    // The first differing pixel starts the box as 1×1 at its position. Each later
                    // one widens it by union, so the box covers every differing pixel.
                    d.area = d.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : d.area.getUnion ({ x, y, 1, 1 });
                }
                d.largest = std::max (d.largest, m);
            }
        return d;
    }
}

int runBenchmarks (int argc, char** argv)
{
    if (argc < 3)
    {
        std::printf ("usage: bench_editor_snapshot write|compare <folder>\n");
        return 2;
    }
    // Any first argument other than "write" means compare.
    const bool writing = juce::String (argv[1]) == "write";
    // The folder is relative to the working directory. It is created in both modes.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    folder.createDirectory();

    int failures = 0;
    {
        EditorSetup panel ("kestro-snapshot", nullptr, false);
        auto& processor = *panel.processor;
        auto& editor = panel.openEditor (false);
        auto& s = processor.session;

        // The states run in this order and each builds on the ones before it, so reordering them
        // changes every later frame. "quiet" does not reset shiftMode, selectedStep, joystickY or
        // the width, and "again" renders the "small" state a second time with nothing changed.
        const std::vector<std::pair<const char*, std::function<void()>>> states {
            { "fresh", [] {} },
            { "program", [&] { giveProgram (processor); } },
            { "live", [&] { s.liveEnabled = true; s.ready = true; } },
            { "pages", [&] { editor.editPage = true; editor.shiftMode = true; editor.selectedStep = 3; } },
            { "motion", [&] { editor.motionMode = true; } },
            { "transport", [&] { s.transportRunning = true; s.transportReceived = true; s.clockTicks = 30; } },
            { "stick", [&] { processor.joystickX = 0.5f; processor.joystickY = -0.3f; } },
            { "knobs", [&] { setParameter (processor, "program.cutoff", 300); setParameter (processor, "program.vco_1_octave", 0);
                             setParameter (processor, "program.mod_fx_on_off", 0); } },
            { "wide", [&] { setSize (editor, 1868); } },
            { "quiet", [&] { editor.motionMode = false; s.transportRunning = false; s.liveEnabled = false;
                             s.ready = false; editor.editPage = false; processor.joystickX = 0.0f; } },
            { "small", [&] { setSize (editor, 1000); } },
            { "again", [] {} },
        };

        for (const auto& [name, apply] : states)
        {
            apply();
            // One tick runs after each change, so the frame shows the state a tick leaves, as a
            // real frame would.
            editor.timerCallback();
            const auto frame = render (editor);
            const auto file = folder.getChildFile (juce::String (name) + ".png");
            if (writing)
            {
                // The old file is deleted first because JUCE's FileOutputStream appends to an
                // existing file.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (frame, out);
                continue;
            }
            // A missing or unreadable PNG loads as an image with no size. It therefore falls into
            // the size-mismatch case, is reported as DIFFERENT with -1 pixels, and counts as a
            // failure.
            const auto d = compare (frame, juce::ImageFileFormat::loadFrom (file));
            std::printf ("%-10s %s: %d pixels differ, largest channel difference %d, within %s\n", name,
                         d.pixels == 0 ? "same" : "DIFFERENT", d.pixels, d.largest, d.area.toString().toRawUTF8());
            failures += d.pixels != 0 ? 1 : 0;
        }
    }
    // The exit status is 1 if any state differed, and always 0 in write mode.
    return failures == 0 ? 0 : 1;
}
