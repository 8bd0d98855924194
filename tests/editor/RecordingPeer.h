/*
 * Attaches to a component as its peer with no native window, so a test can read the editor's
 * repaint requests and count flushes directly. Geometry comes from the component itself: bounds
 * are the component's, hit tests use its local bounds, and point conversion is the identity, so
 * local and global coordinates coincide.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A window that keeps, in order, every area the editor asks to repaint, as a
// window system would until its next paint, and counts the hand-overs of
// what it holds (the refresh's own, where no vertical blank does it).
class RecordingPeer final : public juce::ComponentPeer
{
public:
    explicit RecordingPeer (juce::Component& c, int flags = 0) : juce::ComponentPeer (c, flags) {}

    // Areas are kept in call order, with duplicates and overlaps as passed; this class only
    // appends, so clearing is left to the caller.
    std::vector<juce::Rectangle<int>> requested;
    // Raised by one on each performAnyPendingRepaintsNow call, which leaves requested as it was.
    int handOvers = 0;

    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;

    void repaint (const juce::Rectangle<int>& area) override { requested.push_back (area); }
    juce::Rectangle<int> getBounds() const override { return component.getBounds(); }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>&, bool) override {}
    // Identity in both directions, so a point needs no screen offset.
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    // Hit tests use the component's local bounds; the flag is ignored.
    bool contains (juce::Point<int> p, bool) const override { return component.getLocalBounds().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void performAnyPendingRepaintsNow() override { ++handOvers; }
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
};
