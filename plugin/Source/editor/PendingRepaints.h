#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the repaints JUCE's windows collected to the system and paints them,
// for where no vertical blank does it (JUCE's Windows window keeps them until
// one comes). A window that is not opaque paints itself whole on each
// hand-over, asked or not, so it is handed over only when asked to repaint
// since the last one; a drop shadow, or an idle dialog's, is asked for nothing.
namespace PendingRepaints
{
    void handOverOfEveryWindow();
}
