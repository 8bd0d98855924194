#include "editor/KestroEditor.h"
#include "processor/KestroProcessor.h"

#include <algorithm>

// Every edit here is worked out against the last image read, not against what
// was queued before: two clicks before the readback ask for the same toggle.

void KestroEditor::stepClicked (int index)
{
    auto& s = session();
    const auto& d = processor.lastReadProgram;

    selectedStep = index;
    s.stepRecordStep.exchange (index);

    if (motionMode && index < 4)
    {
        const int offset = kMotionSlotOffset + 2 * index;
        s.queueBufferEdits ({ { offset, 0x01, (~d[(size_t) offset]) & 1 } });
        hoverText = "MOTION SLOT " + juce::String (index + 1) + " toggle";
        return;
    }

    // In REC mode a click only chooses the step the next note or REST goes to.
    if (s.stepRecordEnabled.load() || ! processor.snapshotValid)
        return;

    const int offset = kStepNoteFlagsOffset + index / 8;
    const int bit = 1 << (index % 8);
    s.queueBufferEdits ({ { offset, bit, (d[(size_t) offset] & bit) != 0 ? 0 : bit } });
    hoverText = "STEP " + juce::String (index + 1) + " note toggle";
}

void KestroEditor::restStep()
{
    auto& s = session();
    const int step = s.stepRecordEnabled.load() ? s.stepRecordStep.load() : std::max (selectedStep, 0);
    const int record = kStepRecordsOffset + kStepRecordSize * step;

    // Each slot's velocity, then bit 7 of its slot byte; notes and motion stay.
    std::vector<BufferEdit> edits;
    edits.reserve (16);
    for (int k = 0; k < 8; ++k)
    {
        edits.push_back ({ record + 8 + k, 0xFF, 0 });
        edits.push_back ({ record + 16 + k, 0x80, 0 });
    }
    s.queueBufferEdits (std::move (edits));

    if (s.stepRecordEnabled.load())
        s.stepRecordStep.exchange ((step + 1) % 16);

    hoverText = "REST / step " + juce::String (step + 1);
}

void KestroEditor::tempoChanged()
{
    // Stamped even if the session refuses the list: the knob keeps the user's
    // value for a while either way.
    lastTempoEditMs = juce::Time::getMillisecondCounterHiRes();

    const double bpm = tempoSlider->getValue();
    const int tenths = juce::roundToInt (bpm * 10.0);
    session().queueBufferEdits ({ { kTempoLowOffset, 0xFF, tenths & 0xFF },
                                  { kTempoHighOffset, 0x0F, tenths >> 8 } });
    hoverText = "TEMPO / " + juce::String (bpm, 1) + " BPM";
}

void KestroEditor::octaveChanged()
{
    lastOctaveEditMs = juce::Time::getMillisecondCounterHiRes();

    const int octave = (int) octaveSlider->getValue();
    session().queueBufferEdits ({ { kKeyboardOctaveOffset, 0xFF, octave + 2 } });
    hoverText = "KEYBOARD OCTAVE / " + juce::String (octave);
}
