#pragma once

#include <juce_core/juce_core.h>

// A second process for tests of the machine-wide lock: the test binary started
// again with "--hold-lock <name>" (enters the lock, prints "locked" and waits to
// be killed) or "--try-lock <name>" (prints "entered" or "refused" and exits).

// In the child: runs the mode the arguments ask for and returns its exit code,
// or -1 when the arguments ask for no child mode.
int runLockChildMode (int argc, char** argv);

// Holds the named lock in another process for as long as it lives.
class LockHolder
{
public:
    explicit LockHolder (const juce::String& lockName);
    ~LockHolder();

    // False when the child could not take the lock.
    bool holds() const { return locked; }
    void release();

private:
    juce::ChildProcess child;
    bool locked = false;
};

// Whether another process can enter the named lock right now.
bool otherProcessCanEnter (const juce::String& lockName);

// Removes the file behind a lock name (JUCE never deletes them).
void removeLockFile (const juce::String& lockName);
