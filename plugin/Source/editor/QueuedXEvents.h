#pragma once

// Hands the X events Xlib has already read to JUCE's handling of its X
// connection (Linux only). JUCE's message loop handles X events only when
// the connection's socket is readable, but every round trip JUCE makes (the
// idle window asks for the pointer many times a second) reads whatever came
// before the reply into Xlib's own queue and leaves the socket empty: a
// resize or expose read that way would wait for the next event to come, for
// minutes on a quiet desktop. Called on each refresh, it costs nothing while
// Xlib holds nothing.
namespace QueuedXEvents
{
    void handOver();
}
