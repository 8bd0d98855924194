#include "support/LockProcess.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>

// Under an Xvfb without a window manager Xlib's default handler kills the
// process on the first window; a test process has no JUCEApplication to
// install JUCE's own handler, so ignore X errors here.
static int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
#endif

int main (int argc, char** argv)
{
    // Started again by a test as the "other process" of a machine-wide lock.
    if (const int childResult = runLockChildMode (argc, argv); childResult >= 0)
        return childResult;

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::Desktop::getInstance();
   #if JUCE_LINUX || JUCE_BSD
    XSetErrorHandler (ignoreXErrors);
   #endif
    return RUN_ALL_TESTS();
}
