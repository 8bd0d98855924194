#include "editor/PendingRepaints.h"

#include <utility>

namespace
{
    // Notes that a window was asked to repaint: every repaint of the window or
    // of anything in it passes its cached image. The window's own peer paints
    // it without the image, and painted inside another component it paints
    // just as it would without one.
    class RepaintNotice final : public juce::CachedComponentImage
    {
    public:
        explicit RepaintNotice (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override { asked = true; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { asked = true; return true; }
        void releaseResources() override {}

        bool takeRequest() { return std::exchange (asked, false); }

    private:
        juce::Component& owner;
        bool asked = false;
    };

    // An opaque window's hand-over paints only what waits, so it always goes.
    // One that is not opaque goes when it was asked to repaint: when first met
    // (giving it the notice repaints it), and always if it has a cached image
    // of its own.
    bool waitsToBePainted (juce::Component& window)
    {
        if (window.isOpaque())
            return true;
        if (window.getCachedComponentImage() == nullptr)
            window.setCachedComponentImage (new RepaintNotice (window));

        if (auto* notice = dynamic_cast<RepaintNotice*> (window.getCachedComponentImage()))
            return notice->takeRequest();
        return true;
    }
}

void PendingRepaints::handOverOfEveryWindow()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (waitsToBePainted (peer->getComponent()))
                peer->performAnyPendingRepaintsNow();
}
