#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opening a folder, a document or a web address with the desktop's default application, and
// knowing when that failed.
//
// The framework's own calls (juce::File::startAsProcess, juce::URL::launchInDefaultBrowser) report
// success once a shell has been started, on Linux even where no desktop opener exists, so a
// failure passes unseen. Here the desktop's opener (xdg-open on Linux) is looked up first and then
// watched for a few seconds: a missing opener fails at once, an opener that exits with an error
// fails when it does. An opener still running after that has handed the target on (some stay in
// the foreground until the document is closed).
namespace Velmor::Desktop
{
// Receives why opening failed, in a few words that fit in a sentence ("xdg-open is not installed").
using FailureCallback = std::function<void(const juce::String& reason)>;

// How long a started opener is watched for a failure.
inline constexpr int watchMilliseconds = 10000;

// Hands `target` (an absolute path or a web address) to the desktop's opener. Returns false when
// that failed at once, after calling onFailure; true when the opener was started. A failure the
// opener reports within the watch time calls onFailure later, on the message thread (possibly
// after the component that asked has gone: capture nothing that may have).
bool open(const juce::String& target, FailureCallback onFailure);

// The desktop's opener found on the PATH (Linux: xdg-open), or no file when there is none.
juce::File findOpener();
} // namespace Velmor::Desktop
