/*
 * Builds the plug-in's message boxes and shows them asynchronously through the framework's native
 * message box. The Options functions put together the title, icon, message and buttons. The public
 * show functions hand those options to the private show. It swaps the associated component for
 * dialogAnchor's result, so the box lands on an editor. It also turns the platform's answer into a
 * button index with buttonIndexFromResult before calling back. placeDialog applies the same
 * anchoring and look to other dialog windows.
 */
#include "velmor/VelmorMessageBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Velmor::MessageBox
{
namespace
{
const juce::String productName { "Basalt Power Amp" };

// Depth-first search for the first showing editor: c is checked before its children, and a hidden
// editor is skipped while its children are still searched.
juce::AudioProcessorEditor* showingEditorIn(juce::Component& c)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(&c); editor != nullptr && editor->isShowing())
        return editor;
    for (auto* child : c.getChildren())
        if (auto* editor = showingEditorIn(*child))
            return editor;
    return nullptr;
}

void show(const juce::MessageBoxOptions& options, Callback callback)
{
    // The count is captured because the callback gets only the raw result, and mapping that to an
    // index depends on how many buttons the box has.
    const auto numButtons = options.getNumButtons();
    // Centred on the plug-in's window and drawn with its look, whichever part of it asked.
    juce::NativeMessageBox::showAsync(options.withAssociatedComponent(dialogAnchor(options.getAssociatedComponent())),
                                      [callback = std::move(callback), numButtons](int result) {
                                          // An empty callback is skipped, which lets
                                          // manualNotFound pass {}.
                                          if (callback)
                                              callback(buttonIndexFromResult(result, numButtons));
                                      });
}
} // namespace

juce::Component* dialogAnchor(juce::Component* component)
{
    if (component != nullptr)
    {
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(component))
            return editor;
        if (auto* editor = component->findParentComponentOfClass<juce::AudioProcessorEditor>())
            return editor;
        return component->getTopLevelComponent();
    }

    // No component given: the editor that has the keyboard focus, else the first one showing.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (auto* anchor = dialogAnchor(focused))
            return anchor;
    // A focused component outside any editor still returns its own top-level window above, so this
    // scan runs only when nothing has the keyboard focus.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* editor = showingEditorIn(*desktop.getComponent(i)))
            return editor;
    return nullptr;
}

void placeDialog(juce::Component& dialog, juce::Component* component)
{
    if (auto* anchor = dialogAnchor(component))
    {
        // The look is applied to any dialog, but only a TopLevelWindow is centred; with no anchor
        // the dialog is left exactly as it was.
        dialog.setLookAndFeel(&anchor->getLookAndFeel());
        if (auto* window = dynamic_cast<juce::TopLevelWindow*>(&dialog))
            window->centreAroundComponent(anchor, dialog.getWidth(), dialog.getHeight());
    }
}

int buttonIndexFromResult(int result, int numButtons)
{
#if JUCE_LINUX || JUCE_BSD
    // Here the framework shows its own alert window, which answers with its legacy codes: the
    // first button of two gives 1 and the second 0; of three, 1, 2 and 0. Closing the box gives 0,
    // which is then the last button ("NO"): never a silent "YES".
    if (numButtons == 2)
        return result == 1 ? 0 : 1;
    // Example with three buttons: result 1 gives 0, result 2 gives 1, and result 0 gives 2.
    if (numButtons == 3)
        return result == 0 ? 2 : result - 1;
    // Any other count, including the single OK button of an alert, maps every result to index 0.
    return 0;
#else
    juce::ignoreUnused(numButtons);
    // Here the native result is already the button index, so the count is not needed.
    return result;
#endif
}

namespace Options
{
juce::MessageBoxOptions yesNo(const juce::String& title, const juce::String& message, juce::Component* component)
{
    return juce::MessageBoxOptions()
        .withTitle(title)
        .withIconType(juce::MessageBoxIconType::QuestionIcon)
        .withMessage(message)
        .withButton("YES")
        .withButton("NO")
        .withAssociatedComponent(component);
}

juce::MessageBoxOptions alert(const juce::String& title, const juce::String& message, juce::Component* component,
                              juce::MessageBoxIconType iconType)
{
    return juce::MessageBoxOptions()
        .withTitle(title)
        .withIconType(iconType)
        .withMessage(message)
        .withButton("OK")
        .withAssociatedComponent(component);
}

juce::MessageBoxOptions askReplacePreset(const juce::String& presetName, juce::Component* component)
{
    return yesNo(presetName + " is already exist.", "Are you sure you want to overwrite this preset?", component);
}

juce::MessageBoxOptions newerVersionPreset(const juce::String& presetName, juce::Component* component)
{
    // The preset name becomes the box's title, and this message reads as the continuation of that
    // title.
    const auto message = "was made using a newer version of " + productName
                         + "\nTo use this preset correctly, please install the newest version from: \n" + downloadPage;
    return alert(presetName, message, component, juce::MessageBoxIconType::WarningIcon);
}

juce::MessageBoxOptions manualNotFound(juce::Component* component)
{
    return alert(productName, "User Manual not found", component, juce::MessageBoxIconType::WarningIcon);
}

juce::MessageBoxOptions cannotOpen(const juce::String& what, const juce::String& location, const juce::String& reason,
                                   juce::Component* component)
{
    // A location containing "://" is treated as a web address and anything else as a path; this
    // changes only the wording and the copy button's label.
    const bool address = location.contains("://");
    return juce::MessageBoxOptions()
        .withTitle(productName)
        .withIconType(juce::MessageBoxIconType::WarningIcon)
        .withMessage(what + " could not be opened: " + reason + ".\n\n" + (address ? "Its address is:" : "It is here:")
                     + "\n" + location)
        .withButton(address ? "Copy Address" : "Copy Path")
        .withButton("OK")
        .withAssociatedComponent(component);
}
} // namespace Options

void showYesNoBox(const juce::String& title, const juce::String& message, juce::Component* component,
                  Callback callback)
{
    show(Options::yesNo(title, message, component), std::move(callback));
}

void showAlert(const juce::String& title, const juce::String& message, juce::Component* component, Callback callback,
               juce::MessageBoxIconType iconType)
{
    show(Options::alert(title, message, component, iconType), std::move(callback));
}

void askReplacePreset(const juce::String& presetName, juce::Component* component, Callback callback)
{
    show(Options::askReplacePreset(presetName, component), std::move(callback));
}

void newerVersionPreset(const juce::String& presetName, juce::Component* component, Callback callback)
{
    show(Options::newerVersionPreset(presetName, component), std::move(callback));
}

void manualNotFound(juce::Component* component)
{
    show(Options::manualNotFound(component), {});
}

void cannotOpen(const juce::String& what, const juce::String& location, const juce::String& reason,
                juce::Component* component)
{
    show(Options::cannotOpen(what, location, reason, component), [location](int button) {
        // Index 0 is the copy button, which comes first. OK or closing the box copies nothing.
        // location is captured by value because the box can outlive this call.
        if (button == 0)
            juce::SystemClipboard::copyTextToClipboard(location);
    });
}
} // namespace Velmor::MessageBox
