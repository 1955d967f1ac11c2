#include "velmor/VelmorAbout.h"

namespace Velmor::Cascade::About
{
DialogWindow::DialogWindow(const juce::String& title, juce::Colour background, bool escapeKeyCloses, bool addToDesktop,
                           float windowScale)
    : juce::DialogWindow(title, background, escapeKeyCloses, addToDesktop, windowScale)
{
}

void DialogWindow::focusLost(FocusChangeType)
{
    // Losing the focus to another window (the browser the logo opened, the host) closes the box.
    if (isCurrentlyModal(false))
        dismissModal();
}

void DialogWindow::closeButtonPressed()
{
    // Hidden, the window leaves the modal state and the modal manager deletes it.
    setVisible(false);
}

void DialogWindow::inputAttemptWhenModal()
{
    dismissModal();
}

void dismissModal()
{
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState(0);
}
} // namespace Velmor::Cascade::About
