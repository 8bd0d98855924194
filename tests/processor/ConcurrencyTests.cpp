// All four threads at once against the emulated synthesizer: the session's real
// worker, the emulator's input thread (knobs, clock and transport at full
// speed), an audio thread in the block callback and the message thread (the
// processor's timer, the editor's refresh, parameter edits, requests, state
// saves and restores, reconnects). Built under ThreadSanitizer too, where a race fails it.

#include "processor/KestroProcessor.h"
#include "support/SessionRig.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{
// Runs the message loop (the processor's timer among it) for a while.
void pumpMessages (int ms)
{
    // The test thread acts as the message thread. The processor's timer and any posted messages
    // run only inside this call, for about ms milliseconds.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void playBlock (KestroProcessor& processor, juce::AudioBuffer<float>& audio, std::minstd_rand& random)
{
    juce::MidiBuffer midi;
    // Each block plays one note from 48..71 and releases it at sample 200, inside the 256-sample
    // block. Sustain (CC 64) goes to 0 or 127 and the pitch wheel to anywhere in 0..16383, so a
    // block may end with sustain down and the bend off centre.
    const int note = 48 + (int) (random() % 24);
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (int) (random() % 2) * 127), 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), 20);
    midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
    processor.processBlock (audio, midi);
}

void playHardware (EmulatedSynth& synth, std::minstd_rand& random)
{
    // Knob 0 takes a value in 0..1023. Then a start, 24 clock ticks, an active-sensing byte
    // (0xFE), a mod wheel change and a stop arrive from the synthesizer side.
    synth.turnKnob (0, (int) (random() % 1024));
    synth.sendFromSynth (juce::MidiMessage::midiStart());
    synth.sendClockTicks (24);
    synth.sendFromSynth (juce::MidiMessage (0xfe));
    synth.sendFromSynth (juce::MidiMessage::controllerEvent (1, 1, (int) (random() % 128)));
    synth.sendFromSynth (juce::MidiMessage::midiStop());
}

void editOnMessageThread (KestroProcessor& processor, std::minstd_rand& random, int step)
{
    auto& session = processor.session;
    // A random row's parameter is set through the host path to one of 1000 normalised steps.
    const auto& spec = kParameterTable[(size_t) (random() % kParameterCount)];
    if (auto* parameter = processor.parameterState.getParameter (spec.id))
        parameter->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);

    // Joystick x runs from -1.0 to 0.99, and master volume takes the 14-bit range 0..16383.
    session.setJoystick ((float) (random() % 200) / 100.0f - 1.0f, 0.0f);
    session.setMasterVolume ((int) (random() % 16384));
    session.stepRecordEnabled = (step % 7) == 0;

    // Steps 1, 3, 4, 5, 6 and 7 of every ten each send one request. Reads, transport changes,
    // backups, program changes up to 500 and octave edits of 0..4 therefore all overlap the other
    // threads.
    switch (step % 10)
    {
        case 1: session.requestRead(); break;
        case 3: session.requestTransport (true); break;
        case 4: session.requestTransport (false); break;
        case 5: session.requestBackup(); break;
        case 6: session.requestProgram (1 + (int) (random() % 500)); break;
        case 7: session.queueBufferEdits ({ BufferEdit { kKeyboardOctaveOffset, 0xff, (int) (random() % 5) } }); break;
        default: break;
    }

    // The editor's reads of the panel state and the session's flags.
    juce::ignoreUnused (processor.getStatusText(), session.isReady(), session.isLiveEnabled(),
                        session.getChannel(), session.currentProgram.load(), session.clockTicks.load(),
                        session.transportRunning.load());
}
} // namespace

TEST (Concurrency, AllThreadsTogetherLeaveNothingSounding)
{
    SessionRig rig (SessionRig::Timing::real);
    auto& synth = rig.synth;
    auto processor = std::make_unique<KestroProcessor> (rig.sessionOptions());
    processor->prepareToPlay (48000.0, 256);

    // The editor's 30 Hz refresh reads the session's flags and the panel state.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());

    std::atomic<bool> stop { false };
    std::thread audioThread ([&]
    {
        std::minstd_rand random (1);
        juce::AudioBuffer<float> audio (2, 256);
        for (int block = 0; ! stop; ++block)
        {
            playBlock (*processor, audio, random);
            // Every 64th block (63, 127 and so on) releases resources from the audio thread while
            // hardware input and message-thread work carry on around it.
            if (block % 64 == 63)
                processor->releaseResources();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::thread hardwareThread ([&]
    {
        std::minstd_rand random (2);
        while (! stop)
        {
            playHardware (*synth, random);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::minstd_rand random (3);
    processor->connect (synth->inputIdentifier(), synth->outputIdentifier());
    int liveSteps = 0;
    // 150 steps, each with 10 ms of message pumping, keep all the threads running together for at
    // least 1.5 seconds.
    for (int step = 0; step < 150; ++step)
    {
        editOnMessageThread (*processor, random, step);
        liveSteps += processor->session.isLiveEnabled() ? 1 : 0;

        // At steps 25, 75 and 125 the state is saved, restored and the ports reconnected, all
        // while the other threads keep going.
        if (step % 50 == 25)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            processor->connect (synth->inputIdentifier(), synth->outputIdentifier());
        }
        // Disconnecting at step 100 and reconnecting at 110 leaves ten steps of edits and requests
        // with no connection.
        if (step == 100)
            processor->session.disconnect();
        if (step == 110)
            processor->connect (synth->inputIdentifier(), synth->outputIdentifier());

        pumpMessages (10);
    }

    // The audio thread is joined first, so no further blocks reach the processor. The hardware
    // thread is joined next, then the editor is destroyed before the processor it was created
    // from.
    stop = true;
    audioThread.join();
    EXPECT_GT (liveSteps, 0) << "the session never came live, so little of it ran";
    hardwareThread.join();
    editor.reset();
    processor.reset();

    // Once the processor is gone, nothing may remain on the synthesizer: no held note, sustain up,
    // pitch bend centred at 8192, no stored program written and both ports closed.
    EXPECT_TRUE (synth->heldNotes().empty());
    EXPECT_FALSE (synth->sustainDown());
    EXPECT_EQ (synth->pitchBend(), 8192);
    EXPECT_FALSE (synth->storedProgramWritten());
    EXPECT_FALSE (synth->isInputOpen());
    EXPECT_FALSE (synth->isOutputOpen());
}
