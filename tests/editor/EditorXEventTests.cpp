// JUCE's X window system, for the connection JUCE talks to the server on.
// Xlib's macros come with it; these clash with names of ours and gtest's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#undef Bool
#undef None
#undef Status

#include "EditorFixture.h"
#include "support/EditorSetup.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Another client of the same X server, as a window manager is.
    struct OtherXClient
    {
        OtherXClient() : display (XOpenDisplay (nullptr)) {}
        ~OtherXClient() { if (display != nullptr) XCloseDisplay (display); }
        OtherXClient (const OtherXClient&) = delete;
        OtherXClient& operator= (const OtherXClient&) = delete;

        // Resizes the window and waits until the server has done it.
        bool resize (::Window window, int width, int height) const
        {
            XResizeWindow (display, window, (unsigned) width, (unsigned) height);
            XFlush (display);
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            XWindowAttributes a {};
            while (XGetWindowAttributes (display, window, &a) != 0 && (a.width != width || a.height != height))
                if (juce::Time::getMillisecondCounter() > deadline)
                    return false;
            return a.width == width && a.height == height;
        }

        Display* const display;
    };

    // Painted whenever the window paints where it lies.
    struct PaintProbe final : juce::Component
    {
        PaintProbe() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };
}

using EditorXEvents = EditorFixture;

// An X event that Xlib reads with the reply of a round trip waits in Xlib's
// own queue, and JUCE looks there only once its connection's socket is
// readable again. Here a resize by another client comes in with the reply of
// one XSync on JUCE's connection, and nothing after it reaches the socket.
TEST_F (EditorXEvents, AResizeReadDuringARoundTripIsHeardWithinAFewRefreshes)
{
    auto& e = openEditor();
    e.stopTimer();      // refreshed here, one at a time
    PaintProbe probe;
    e.addAndMakeVisible (probe);
    probe.setBounds (0, 0, 20, 20);
    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return probe.paints > 0; }, 5000)) << "no first paint";

    OtherXClient other;
    ASSERT_NE (other.display, nullptr) << "no second connection to the X server";
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) e.getPeer()->getNativeHandle();
    constexpr int width = 1000, height = 464;
    ASSERT_TRUE (other.resize (window, width, height)) << "the server did not resize the window";
    XSync (display, False);
    ASSERT_GT (XEventsQueued (display, QueuedAlready), 0) << "the round trip read no event";

    constexpr int maxRefreshes = 30;
    int refreshes = 0;
    while (e.getWidth() != width && refreshes < maxRefreshes)
    {
        e.timerCallback();
        ++refreshes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000 / 30);
    }
    ASSERT_EQ (e.getWidth(), width) << "the resize to " << width << " x " << height << " was not heard in "
                                    << refreshes << " refreshes: the editor is still " << e.getWidth() << " x "
                                    << e.getHeight() << ", " << XEventsQueued (display, QueuedAlready)
                                    << " events wait in Xlib's queue";
    EXPECT_EQ (e.getHeight(), height);
    EXPECT_LE (refreshes, 2) << "heard only after " << refreshes << " refreshes";
    e.removeFromDesktop();
}
#endif
