#include "EditorFixture.h"

#include "editor/HardwareLook.h"

namespace
{
    void render (KestroEditor& e)
    {
        juce::Image frame (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (frame);
        e.paintEntireComponent (g, false);
    }

    struct Counts
    {
        int knobs = getKnobDrawCount(), bodies = getKnobBodyRenderCount(), buttons = MetalButton::getPaintCount();
    };
}

// The editor repaints itself every tick; its children are redrawn only when
// what they show changed.
TEST_F (EditorFixture, ARefreshWithoutChangeRedrawsNoKnobOrButton)
{
    auto& e = openEditor();
    processor->snapshotValid = true;
    e.timerCallback();
    render (e);

    const Counts warm;
    for (int i = 0; i < 3; ++i)
    {
        e.timerCallback();
        render (e);
    }
    const Counts idle;
    EXPECT_EQ (idle.knobs, warm.knobs);
    EXPECT_EQ (idle.buttons, warm.buttons);

    setParam ("program.cutoff", 300);   // one knob moves
    processor->lastReadProgram[170] |= 1;   // one step light comes on
    e.timerCallback();
    render (e);
    const Counts changed;
    EXPECT_EQ (changed.knobs, idle.knobs + 1);
    EXPECT_EQ (changed.bodies, idle.bodies);   // the body comes from the cache
    EXPECT_EQ (changed.buttons, idle.buttons + 1);
    EXPECT_TRUE (e.stepButtons[0]->ledOn);
}
