#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The plug-in's message boxes, shown as native dialogs where the platform has them (on Linux the
// framework's own alert window, drawn by Velmor::LookAndFeel and centred on the editor). Each is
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

// Where a dialog opened for `component` goes: the plug-in editor that contains it (or the component's
// window when it is not in an editor). Without a component: the editor that has the keyboard focus,
// else the first editor showing, else none (the dialog is centred on the screen). Every box above
// is centred on this and drawn with its look.
juce::Component* dialogAnchor(juce::Component* component);
// Centres an open dialog window (such as the framework's file dialog) on the anchor of `component`
// and gives it the anchor's look.
void placeDialog(juce::Component& dialog, juce::Component* component);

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
