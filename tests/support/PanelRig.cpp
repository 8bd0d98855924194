#include "support/PanelRig.h"
#include "support/TestData.h"

PanelRig::PanelRig (double startMs) : SteppedRig (startMs)
{
    synth->setEditBuffer (loadLectroFlute());

    processor = std::make_unique<KestroProcessor> (sessionOptions(), clock);
    processor->stopTimer();

    editor = std::make_unique<KestroEditor> (*processor);
    editor->stopTimer();
}

// The editor before the processor it shows, both before the rig's clean-up.
PanelRig::~PanelRig()
{
    editor.reset();
    processor.reset();
}
