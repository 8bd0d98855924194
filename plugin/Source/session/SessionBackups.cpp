#include "session/DeviceSession.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <cstdio>
 #include <fcntl.h>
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

enum class Outcome { done, taken, failed };

// Creates the file only if no file of that name exists, and writes the bytes
// through the handle that created it. Failed: the file may exist, partly
// written.
Outcome createWithBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
   #if JUCE_WINDOWS
    const HANDLE handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? Outcome::taken : Outcome::failed;
    DWORD written = 0;
    const bool whole = WriteFile (handle, bytes.getData(), (DWORD) bytes.getSize(), &written, nullptr)
                       && written == bytes.getSize();
    const bool closed = CloseHandle (handle) != 0;
   #else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? Outcome::taken : Outcome::failed;
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t written = 0;
    while (written < bytes.getSize())
    {
        const auto n = ::write (fd, data + written, bytes.getSize() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t) n;
    }
    const bool whole = written == bytes.getSize();
    const bool closed = ::close (fd) == 0;
   #endif
    return whole && closed ? Outcome::done : Outcome::failed;
}

bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock read;
    return file.loadFileAsData (read) && read == bytes;
}

// Gives the file a new name in one step that never replaces a file: taken
// when a file of that name exists.
Outcome moveToNewName (const juce::File& from, const juce::File& to)
{
   #if JUCE_WINDOWS
    if (MoveFileW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer()))
        return Outcome::done;
    const auto error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Outcome::taken : Outcome::failed;
   #else
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();
   #if JUCE_LINUX
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return Outcome::done;
    if (errno != EINVAL)
        return errno == EEXIST ? Outcome::taken : Outcome::failed;
    // The file system knows no such rename: a second link refuses an existing
    // name too.
   #endif
    if (::link (source, target) != 0)
        return errno == EEXIST ? Outcome::taken : Outcome::failed;
    ::unlink (source);
    return Outcome::done;
   #endif
}

// The file moved to the first free name of "<stem>.syx", "<stem>(2).syx", ...
bool moveToFirstFreeName (const juce::File& file, const juce::File& folder, const juce::String& stem)
{
    for (int number = 1; number < 10000; ++number)
    {
        const auto name = stem + (number == 1 ? juce::String() : "(" + juce::String (number) + ")") + ".syx";
        const auto outcome = moveToNewName (file, folder.getChildFile (name));
        if (outcome != Outcome::taken)
            return outcome == Outcome::done;
    }
    return false;
}

// A name in the backup folder that no backup and no other call can have: a
// leading dot, this process and a count of its own.
juce::File temporaryFileFor (const juce::File& folder, const juce::String& stem)
{
    static std::atomic<int> count { 0 };
   #if JUCE_WINDOWS
    const auto process = (juce::int64) GetCurrentProcessId();
   #else
    const auto process = (juce::int64) ::getpid();
   #endif
    return folder.getChildFile ("." + stem + "-" + juce::String (process) + "-" + juce::String (++count) + ".part");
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
    const auto bytes = frameDump (payload);

    // The whole dump is written and read back under a name of this call's own
    // first; the backup's name appears only with it. Claiming the name first
    // and filling it after would leave it empty for a moment, or, where a
    // write replaces the file (Windows), free for another instance to take.
    const auto temporary = temporaryFileFor (backupFolder, stem);
    const auto created = createWithBytes (temporary, bytes);
    if (created == Outcome::taken)
        return SessionStatus::couldNotSaveBackup;     // not ours to delete

    const bool saved = created == Outcome::done && holdsExactly (temporary, bytes)
                       && moveToFirstFreeName (temporary, backupFolder, stem);
    temporary.deleteFile();
    return saved ? juce::String() : SessionStatus::couldNotSaveBackup;
}
