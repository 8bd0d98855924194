/*
 * Smoke test: with no worker, the first pass sends the identity request, the second handles the
 * emulated synthesizer's reply, sets channel 1 and awaits the dump reply.
 */
#include "session/DeviceSession.h"
#include "support/EmulatedSynth.h"

#include <gtest/gtest.h>

TEST (SessionSmoke, IdentifiesAndReads)
{
    double now = 1000.0;
    auto clock = [&now] { return now; };
    auto synth = std::make_shared<EmulatedSynth> (clock);
    DeviceSessionOptions options;
    options.ports = synth;
    options.clock = clock;
    options.startWorker = false;
    DeviceSession session (options);
    session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());
    session.runPass();
    ASSERT_TRUE (synth->waitUntilDelivered());
    session.runPass();
    EXPECT_EQ (session.channel.load(), 1);
    EXPECT_EQ (session.awaitedReply, 2);
}
