// Speed of the panel's stick images and of a warm repaint. Run by hand:
//   xvfb-run -a build/benchmarks/bench_look

#include "editor/EndlessEncoder.h"
#include "editor/HardwareLook.h"
#include "editor/Joystick.h"
#include "editor/PanelSlider.h"
#include "editor/StickRenderer.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
    // proportion maps to the angle a = 1.35 - 2.2·proportion in radians, so 0 gives 1.35, 0.5
    // gives 0.25 and 1 gives -0.85. The direction (0, sin a, cos a) is drawn into a 260×410 image.
    juce::Image renderLever (float proportion, StickRenderOptions options)
    {
        const auto a = 1.35f - 2.2f * proportion;
        return renderStick (260, 410, { 0.0f, std::sin (a), std::cos (a) }, 20.0f, 5.0f, 8.0f, 130.0f, 205.0f,
                            false, options);
    }

    // The joystick's x and y are scaled by 0.6, with y negated, into a tilt that keeps 1 as its
    // third component. The pose (0.25, -0.5) becomes (0.15, 0.3, 1).
    juce::Image renderJoystickPose (float x, float y, StickRenderOptions options)
    {
        return renderStick (300, 288, { x * 0.6f, -y * 0.6f, 1.0f }, 24.0f, 7.0f, 4.0f, 150.0f, 144.0f, true,
                            options);
    }

    void leverImage (benchmark::State& state)
    {
        // range(0) is the thread count passed to the options and range(1) is the skip flag.
        // DoNotOptimize keeps each rendered image from being optimised away.
        for (auto _ : state)
            benchmark::DoNotOptimize (renderLever (0.5f, { (int) state.range (0), state.range (1) != 0 }));
    }

    void joystickImage (benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (renderJoystickPose (0.25f, -0.5f, { (int) state.range (0), state.range (1) != 0 }));
    }

    // A panel as wide as the design canvas, full of knobs and levers, and the joystick.
    struct KnobPanel : juce::Component
    {
        // The sliders form four rows of 15, 120 px apart across and 140 px down. Every fourth one
        // (i % 4 == 3) is a three-position lever. For example, i = 3 is a lever at (390, 40) with
        // value 0, and i = 14 is a knob at (1710, 40) with value 28.
        KnobPanel()
        {
            setLookAndFeel (&look);
            setSize (1868, 647);

            for (int i = 0; i < 60; ++i)
            {
                auto& s = *sliders.emplace_back (std::make_unique<PanelSlider>());
                const auto lever = i % 4 == 3;
                s.setSliderStyle (lever ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
                s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
                s.setRange (0.0, lever ? 2.0 : 127.0, 1.0);
                s.setValue (lever ? i % 3 : i * 2, juce::dontSendNotification);
                s.setBounds (30 + (i % 15) * 120, 40 + (i / 15) * 140, lever ? 52 : 70, lever ? 82 : 70);
                addAndMakeVisible (s);
            }

            addAndMakeVisible (encoder);
            encoder.setBounds (1743, 189, 82, 82);
            addAndMakeVisible (joystick);
            joystick.setBounds (45, 560, 100, 96);
            joystick.stickX = 0.4f;
        }

        // The look and feel is reset before the look member is destroyed, so the component never
        // points at a freed look.
        ~KnobPanel() override { setLookAndFeel (nullptr); }

        HardwareLook look;
        std::vector<std::unique_ptr<PanelSlider>> sliders;
        EndlessEncoder encoder;
        Joystick joystick;
    };

    // The first paint runs outside the timed loop. The stickRenders counter then shows how many
    // stick renders getStickRenderCount records during the timed repaints alone.
    void warmRepaint (benchmark::State& state)
    {
        KnobPanel panel;
        juce::Image target (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (target);
            panel.paintEntireComponent (g, true);   // warms the caches
        }

        const auto rendersBefore = getStickRenderCount();

        for (auto _ : state)
        {
            juce::Graphics g (target);
            panel.paintEntireComponent (g, true);
        }

        state.counters["stickRenders"] = getStickRenderCount() - rendersBefore;
    }
}

// Arguments: threads (0: one per core), skip far rays. { 1, 0 } is the plain render.
BENCHMARK (leverImage)->ArgsProduct ({ { 1, 0 }, { 0, 1 } })->ArgNames ({ "threads", "skip" })->Unit (benchmark::kMillisecond);
// As with leverImage, the argument product gives four runs: threads 1 or 0, each with skip off and
// on.
BENCHMARK (joystickImage)->ArgsProduct ({ { 1, 0 }, { 0, 1 } })->ArgNames ({ "threads", "skip" })->Unit (benchmark::kMillisecond);
BENCHMARK (warmRepaint)->Unit (benchmark::kMillisecond);
