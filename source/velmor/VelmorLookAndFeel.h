#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmor
{
// The dark look of the maker's plug-ins: colours of menus, combo boxes, labels, sliders and
// pop-ups, the Open Sans fonts, flat combo boxes, menu items with a triangle mark and chevron,
// the call-out box, the six-square corner grip, and no drop shadows. Dialogs (message boxes, the
// framework's own file dialog where the platform has no native one) are drawn in the same palette,
// and text buttons have a flat face; panels whose buttons are plain text override that.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override = default;

    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent(juce::Component&) override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColourToUse) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;

    juce::Font getLabelFont(juce::Label&) override;

    juce::Font getSliderPopupFont(juce::Slider&) override;
    int getSliderPopupPlacement(juce::Slider&) override;

    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawCallOutBoxBackground(juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image& cachedImage) override;

    // The corner grip's outline for a w x h resizer area (before the 0.8 scale of the drawing).
    static juce::Path cornerResizerPath(float w, float h);

    // Dialogs (message boxes, the save dialog) in the product's look: a dark panel with an orange
    // rule at the top, a small round badge for the icon, Open Sans texts, and buttons with a face.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Array<int> getWidthsForTextButtons(juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    juce::AttributedString createFileChooserHeaderText(const juce::String& title,
                                                       const juce::String& instructions) override;
    juce::Button* createFileBrowserGoUpButton() override;
    // Folders in the file dialog: a grey outline instead of the framework's blue folder.
    const juce::Drawable* getDefaultFolderImage() override;
    void drawResizableWindowBorder(juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                   juce::ResizableWindow&) override;

    // The default button of a dialog (the one Return presses): drawn in the accent colour.
    static bool isDefaultButton(const juce::Button&);

    // Sizes of a dialog's frame, in pixels.
    static constexpr int dialogPadding = 20;
    static constexpr int dialogRule = 3;
    static constexpr int dialogIconColumn = 56;
    static constexpr int dialogButtonWidth = 92;

private:
    void setColours();

    std::unique_ptr<juce::Drawable> folderImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LookAndFeel)
};

namespace Cascade::Menu
{
// The look of the preset file menu's pop-up: identical to the maker's look, kept as its own type so
// that the menu owns the instance its pop-up uses.
class LookAndFeel : public Velmor::LookAndFeel
{
};
} // namespace Cascade::Menu
} // namespace Velmor
