#include "session/DeviceSession.h"

#include <algorithm>

#include <cerrno>
#include <fcntl.h>

#if JUCE_WINDOWS
 #include <io.h>
 #include <sys/stat.h>
#else
 #include <unistd.h>
#endif

namespace
{
// The only names a backup may carry: the file name is made of the local time
// and one of these, so nothing from outside can reach the path.
constexpr const char* backupTags[] = { "before-program-change", "before-buffer-edit", "manual-backup" };

bool isBackupTag (const juce::String& tag)
{
    return std::any_of (std::begin (backupTags), std::end (backupTags),
                        [&] (const char* known) { return tag == known; });
}

// F0, the dump payload, F7: the message exactly as the synthesizer sends it.
juce::MemoryBlock frameDump (const std::vector<uint8_t>& payload)
{
    juce::MemoryBlock message;
    const uint8_t start = 0xf0, end = 0xf7;
    message.append (&start, 1);
    message.append (payload.data(), payload.size());
    message.append (&end, 1);
    return message;
}

enum class Claim { created, taken, failed };

// Creates the file only if no file of that name exists, in one step of the
// file system, so that two instances never both get the same name.
Claim claimNewFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    const int fd = _wopen (file.getFullPathName().toWideCharPointer(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                           _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return errno == EEXIST ? Claim::taken : Claim::failed;
    _close (fd);
   #else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? Claim::taken : Claim::failed;
    ::close (fd);
   #endif
    return Claim::created;
}

// The first free name of "<stem>.syx", "<stem>(2).syx", ..., claimed for this
// call alone; none when the folder takes no new file.
juce::File claimBackupFile (const juce::File& folder, const juce::String& stem)
{
    for (int number = 1; number < 10000; ++number)
    {
        const auto name = stem + (number == 1 ? juce::String() : "(" + juce::String (number) + ")") + ".syx";
        const auto file = folder.getChildFile (name);
        const auto claim = claimNewFile (file);
        if (claim == Claim::created)
            return file;
        if (claim == Claim::failed)
            return {};
    }
    return {};
}

// Made with its parents when missing. Another instance making one of them at
// the same moment fails our own create, which is fine: it exists.
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent == folder || ! makeFolder (parent))
        return false;

    folder.createDirectory();
    return folder.isDirectory();
}
} // namespace

bool DeviceSession::writeBackup (const ProgramData& image, const juce::String& tag)
{
    const auto failure = saveBackup (image, tag);
    if (failure.isNotEmpty())
        pushStatus (failure);
    return failure.isEmpty();
}

juce::String DeviceSession::saveBackup (const ProgramData& image, const juce::String& tag)
{
    if (! makeFolder (backupFolder))
        return SessionStatus::cannotCreateBackupFolder;

    const auto payload = encodeProgramDump (image, channel.load());
    if (! isBackupTag (tag) || payload.size() != kProgramDumpPayloadSize || payload[5] != 0x40)
        return SessionStatus::couldNotSaveBackup;

    const auto stem = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S") + "-" + tag;
    const auto file = claimBackupFile (backupFolder, stem);
    if (file == juce::File())
        return SessionStatus::couldNotSaveBackup;

    // replaceWithData does not notice a short write: read the file back. The
    // file is this call's own, so a failed one may go.
    const auto bytes = frameDump (payload);
    juce::MemoryBlock written;
    if (! file.replaceWithData (bytes.getData(), bytes.getSize())
        || ! file.loadFileAsData (written) || written != bytes)
    {
        file.deleteFile();
        return SessionStatus::couldNotSaveBackup;
    }

    return {};
}
