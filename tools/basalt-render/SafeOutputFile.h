#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace BasaltRender
{
// An output file that appears whole or not at all. The data goes to a temporary file created
// beside the target (same folder, so the final rename stays on one file system); commit() makes
// it durable and renames it onto the target. Until then the target is untouched, and a writer that
// is destroyed without a successful commit removes its temporary file.
class SafeOutputFile
{
public:
    explicit SafeOutputFile(juce::File target);
    ~SafeOutputFile();

    // Creates the temporary file. Fails with a readable reason (folder missing, not writable ...).
    juce::Result open();

    // A seekable stream onto the temporary file, for a juce::AudioFormatWriter to own. The stream
    // does not own the file: deleting it leaves the file open for commit(). Every write and seek
    // error is recorded and reported by commit().
    std::unique_ptr<juce::OutputStream> createStream();

    // Flushes, syncs and closes the temporary file and moves it onto the target. Without
    // replaceExisting an existing target is refused, checked atomically by the rename itself.
    juce::Result commit(bool replaceExisting);

    // Removes the temporary file (also done by the destructor when not committed).
    void discard();

    // errno of the first failed write or seek on the temporary file; 0 when none failed.
    int writeError() const noexcept { return status->error; }

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    struct Status
    {
        int error = 0; // errno of the first failed write or seek, 0 when none failed
    };

private:
    juce::File target;
    juce::File temporary;
    int fd = -1;
    bool committed = false;
    std::shared_ptr<Status> status;

    JUCE_DECLARE_NON_COPYABLE(SafeOutputFile)
};

// The reason for an errno value, as the C library words it ("No space left on device").
juce::String describeErrno(int error);
} // namespace BasaltRender
