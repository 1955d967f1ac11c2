#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The plug-in's message boxes, shown as native dialogs where the platform has them. Each is
// modeless for the caller; the callback (which may be empty) receives the index of the pressed
// button, 0 for the first. A callback runs on the message thread, possibly after the component that
// opened the box has closed, so it must not assume that component still exists.
namespace Velmor::MessageBox
{
using Callback = std::function<void(int)>;

// The maker's download page (host and path) named in the newer-version message.
inline const juce::String downloadPage { "velmor.audio/downloads" };

void showYesNoBox(const juce::String& title, const juce::String& message, juce::Component* component,
                  Callback callback);
void showAlert(const juce::String& title, const juce::String& message, juce::Component* component,
               Callback callback, juce::MessageBoxIconType iconType);

void askReplacePreset(const juce::String& presetName, juce::Component* component, Callback callback);
void newerVersionPreset(const juce::String& presetName, juce::Component* component, Callback callback);
void manualNotFound(juce::Component* component);
// Something could not be opened with the desktop's application: says what, why, and where it is
// (a path or a web address), with a button that copies that to the clipboard.
void cannotOpen(const juce::String& what, const juce::String& location, const juce::String& reason,
                juce::Component* component);

// The index of the pressed button (0 for the first) from the framework's answer for a box of
// numButtons buttons, which on some platforms is not the index.
int buttonIndexFromResult(int result, int numButtons);

// The dialogs' contents, as the functions above show them.
namespace Options
{
juce::MessageBoxOptions yesNo(const juce::String& title, const juce::String& message, juce::Component* component);
juce::MessageBoxOptions alert(const juce::String& title, const juce::String& message, juce::Component* component,
                              juce::MessageBoxIconType iconType);
juce::MessageBoxOptions askReplacePreset(const juce::String& presetName, juce::Component* component);
juce::MessageBoxOptions newerVersionPreset(const juce::String& presetName, juce::Component* component);
juce::MessageBoxOptions manualNotFound(juce::Component* component);
juce::MessageBoxOptions cannotOpen(const juce::String& what, const juce::String& location, const juce::String& reason,
                                   juce::Component* component);
} // namespace Options
} // namespace Velmor::MessageBox
