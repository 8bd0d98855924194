// Speed of the processor's timer tick with a full event queue and of its block
// callback. Run by hand:
//   build/benchmarks/bench_processor

#include "processor/KestroProcessor.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>

namespace
{
    // startWorker is off, so the benchmarks drive the session themselves, through timerCallback
    // and runPass.
    DeviceSessionOptions steppedSession()
    {
        DeviceSessionOptions options;
        options.startWorker = false;
        return options;
    }

    // 256 events, the session's cap, handled in one 16 ms tick.
    void tickWithHardwareEdits (benchmark::State& state)
    {
        KestroProcessor processor (steppedSession());
        // The timer is stopped so that timerCallback runs only when the loop calls it.
        processor.stopTimer();
        int value = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            // The queue is filled to its cap with timing paused, so each iteration times one tick
            // emptying the whole queue.
            for (int i = 0; i < DeviceSession::eventQueueCap; ++i)
            {
                SessionEvent event;
                event.kind = SessionEventKind::HardwareEdit;
                // Indices cycle through the parameters. Values run 0 to 99 and keep counting
                // across iterations, so successive fills carry different values.
                event.index = i % kParameterCount;
                event.value = (value++ % 100);
                processor.session.pushEvent (event);
            }
            state.ResumeTiming();

            processor.timerCallback();
        }

        // Each iteration counts as eventQueueCap items, so the reported rate is events handled per
        // second.
        state.SetItemsProcessed (state.iterations() * DeviceSession::eventQueueCap);
    }

    void tickWithExplicitSnapshots (benchmark::State& state)
    {
        KestroProcessor processor (steppedSession());
        processor.stopTimer();
        auto image = loadLectroFlute();

        for (auto _ : state)
        {
            state.PauseTiming();
            for (int i = 0; i < DeviceSession::eventQueueCap; ++i)
            {
                SessionEvent event;
                event.kind = SessionEventKind::Snapshot;
                // Each event gets a different byte at this offset (i wraps as uint8_t), so no two
                // queued snapshots in a fill are alike.
                image[60] = (uint8_t) i;    // a cutoff that moves each time
                event.program = image;
                event.explicitRead = true;
                processor.session.pushEvent (event);
            }
            state.ResumeTiming();

            processor.timerCallback();
        }

        state.SetItemsProcessed (state.iterations() * DeviceSession::eventQueueCap);
    }

    void blockWithNotes (benchmark::State& state)
    {
        KestroProcessor processor (steppedSession());
        processor.stopTimer();
        // ready is set and the processor is prepared at 48 kHz with 512-sample blocks before any
        // block is processed.
        processor.session.ready.store (true);
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (auto _ : state)
        {
            // range(0) note-ons go in at sample positions 0, 1, 2 and so on, with note numbers
            // cycling from 36 to 99.
            for (int i = 0; i < (int) state.range (0); ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 64, (juce::uint8) 100), i);

            processor.processBlock (audio, midi);

            state.PauseTiming();
            // The pass that empties the queue runs outside the timed part, so only processBlock is
            // measured.
            processor.session.runPass();    // empties the live queue
            state.ResumeTiming();
        }
    }
}

BENCHMARK (tickWithHardwareEdits)->Unit (benchmark::kMicrosecond);
BENCHMARK (tickWithExplicitSnapshots)->Unit (benchmark::kMicrosecond);
// The block benchmark runs with 0, 16 and 256 note-ons per block.
BENCHMARK (blockWithNotes)->Arg (0)->Arg (16)->Arg (256)->Unit (benchmark::kMicrosecond);
