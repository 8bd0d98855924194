#pragma once

#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"
#include "support/SessionRig.h"

#include <memory>

// The panel on a processor whose session talks to the emulated synthesizer,
// which holds a real program. The rig's clock drives the session, the
// synthesizer and the processor; neither timer runs: tick() and refresh() are
// called where they would fire. Needs JUCE's GUI initialised, but no display.
class PanelRig : public SteppedRig
{
public:
    explicit PanelRig (double startMs = 1000.0);
    ~PanelRig() override;

    DeviceSession& session() const { return processor->session; }

    void tick()    { processor->timerCallback(); }
    void refresh() { editor->timerCallback(); }

    std::unique_ptr<KestroProcessor> processor;
    std::unique_ptr<KestroEditor> editor;

protected:
    DeviceSession& steppedSession() override { return session(); }
};
