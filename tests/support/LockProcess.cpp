#include "support/LockProcess.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
juce::String selfPath()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
}
} // namespace

int runLockChildMode (int argc, char** argv)
{
    if (argc != 3)
        return -1;

    const bool hold = std::strcmp (argv[1], "--hold-lock") == 0;
    const bool tryOnly = std::strcmp (argv[1], "--try-lock") == 0;
    if (! hold && ! tryOnly)
        return -1;

    juce::InterProcessLock lock (argv[2]);
    const bool entered = lock.enter (0);
    std::printf ("%s\n", entered ? (hold ? "locked" : "entered") : "refused");
    std::fflush (stdout);

    if (hold && entered)
        juce::Thread::sleep (120000);   // the parent kills it long before
    return 0;
}

LockHolder::LockHolder (const juce::String& lockName)
{
    if (! child.start (juce::StringArray { selfPath(), "--hold-lock", lockName }, juce::ChildProcess::wantStdOut))
        return;

    // One byte at a time: a larger read waits for the pipe to fill.
    std::string output;
    char c = 0;
    while (output.find ('\n') == std::string::npos && child.readProcessOutput (&c, 1) == 1)
        output += c;
    locked = output.rfind ("locked", 0) == 0;
}

LockHolder::~LockHolder()
{
    release();
}

void LockHolder::release()
{
    if (child.isRunning())
    {
        child.kill();
        child.waitForProcessToFinish (10000);
    }
    locked = false;
}

bool otherProcessCanEnter (const juce::String& lockName)
{
    // A child that gives no answer at all (under Wine on a loaded machine one
    // sometimes fails to start) is asked again; "refused" is an answer.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { selfPath(), "--try-lock", lockName }, juce::ChildProcess::wantStdOut))
            continue;
        const auto answer = child.readAllProcessOutput();
        if (answer.startsWith ("entered") || answer.startsWith ("refused"))
            return answer.startsWith ("entered");
    }
    return false;
}

void removeLockFile (const juce::String& lockName)
{
    juce::File ("/var/tmp").getChildFile (lockName).deleteFile();
    juce::File ("/tmp").getChildFile (lockName).deleteFile();
}
