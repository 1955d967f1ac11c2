#include "SafeOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BasaltRender
{
namespace
{
// A juce::OutputStream over a POSIX file descriptor it does not own. Writes loop over partial
// writes and EINTR; the first error is kept in the shared status and every later write fails.
class DescriptorStream : public juce::OutputStream
{
public:
    DescriptorStream(int descriptor, std::shared_ptr<SafeOutputFile::Status> sharedStatus)
        : fd(descriptor), status(std::move(sharedStatus))
    {
    }

    void flush() override {}

    bool setPosition(juce::int64 newPosition) override
    {
        if (status->error != 0)
            return false;
        if (::lseek(fd, static_cast<off_t>(newPosition), SEEK_SET) < 0)
            return failed();
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write(const void* data, size_t numBytes) override
    {
        if (status->error != 0)
            return false;

        auto* bytes = static_cast<const char*>(data);
        while (numBytes > 0)
        {
            const auto written = ::write(fd, bytes, numBytes);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return failed();
            }
            bytes += written;
            numBytes -= static_cast<size_t>(written);
            position += written;
        }
        return true;
    }

private:
    bool failed()
    {
        if (status->error == 0)
            status->error = errno != 0 ? errno : EIO;
        return false;
    }

    int fd;
    std::shared_ptr<SafeOutputFile::Status> status;
    juce::int64 position = 0;
};

// The permissions a newly created file gets from the process's umask (mkstemp makes 0600).
mode_t defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}
} // namespace

juce::String describeErrno(int error)
{
    return juce::String(std::strerror(error));
}

SafeOutputFile::SafeOutputFile(juce::File targetFile)
    : target(std::move(targetFile)), status(std::make_shared<Status>())
{
}

SafeOutputFile::~SafeOutputFile()
{
    if (!committed)
        discard();
}

juce::Result SafeOutputFile::open()
{
    jassert(fd < 0);
    const auto folder = target.getParentDirectory();
    // Hidden, and named after the target so that a left-over file (after a power cut) is
    // recognisable.
    auto pattern = folder.getChildFile("." + target.getFileName() + ".basalt-render-XXXXXX").getFullPathName().toStdString();

    fd = ::mkstemp(pattern.data());
    if (fd < 0)
    {
        const int error = errno;
        if (!folder.isDirectory())
            return juce::Result::fail("cannot write " + target.getFullPathName() + ": folder "
                                      + folder.getFullPathName() + " does not exist");
        return juce::Result::fail("cannot write in " + folder.getFullPathName() + ": " + describeErrno(error));
    }
    ::fchmod(fd, defaultFileMode());
    temporary = juce::File(juce::String::fromUTF8(pattern.c_str()));
    return juce::Result::ok();
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    jassert(fd >= 0);
    return std::make_unique<DescriptorStream>(fd, status);
}

juce::Result SafeOutputFile::commit(bool replaceExisting)
{
    jassert(fd >= 0 && !committed);
    auto failure = [this](const juce::String& what, int error) {
        discard();
        return juce::Result::fail(what + ": " + describeErrno(error));
    };

    const auto writing = "cannot write " + target.getFullPathName();
    if (status->error != 0)
        return failure(writing, status->error);
    if (::fsync(fd) != 0)
        return failure(writing, errno);
    const int descriptor = fd;
    fd = -1;
    if (::close(descriptor) != 0)
        return failure(writing, errno);

    const auto from = temporary.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();

    if (replaceExisting)
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return failure(writing, errno);
    }
    else
    {
        // The existence check and the move are one step, so a file that appeared during the
        // render is not replaced either.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        {
            int error = errno;
            if (error == EINVAL || error == ENOSYS)
            {
                // File systems without RENAME_NOREPLACE: a hard link fails just as atomically.
                error = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
                if (error == 0)
                    ::unlink(from.c_str());
            }
            if (error == EEXIST)
            {
                discard();
                return juce::Result::fail(target.getFullPathName() + " already exists (use --force to replace it)");
            }
            if (error != 0)
                return failure(writing, error);
        }
    }

    committed = true;
    temporary = juce::File();
    return juce::Result::ok();
}

void SafeOutputFile::discard()
{
    if (fd >= 0)
    {
        ::close(fd);
        fd = -1;
    }
    if (temporary != juce::File())
    {
        ::unlink(temporary.getFullPathName().toRawUTF8());
        temporary = juce::File();
    }
}
} // namespace BasaltRender
