#include "velmor/VelmorLookAndFeel.h"

#include "velmor/VelmorColours.h"
#include "velmor/VelmorFonts.h"

namespace Velmor
{
LookAndFeel::LookAndFeel()
{
    setColours();
}

void LookAndFeel::setColours()
{
    using namespace juce;
    const auto gray = Colours::graniteGray;

    setColour(ComboBox::backgroundColourId, juce::Colours::black.brighter(0.2f));
    setColour(ComboBox::textColourId, gray.brighter(1.0f));
    setColour(PopupMenu::backgroundColourId, Colours::menu);
    setColour(PopupMenu::textColourId, gray);
    setColour(PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour(PopupMenu::highlightedBackgroundColourId, Colours::dimText);
    setColour(TextButton::textColourOffId, gray);
    setColour(DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setColour(Label::textColourId, gray);
    setColour(Label::backgroundWhenEditingColourId, Colours::dimText);
    setColour(TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour(TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour(TextEditor::highlightColourId, gray.withAlpha(0.5f));
    setColour(Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour(Slider::textBoxHighlightColourId, gray.withAlpha(0.5f));
    setColour(Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(Slider::textBoxTextColourId, gray);
    setColour(Slider::thumbColourId, gray);
    setColour(Slider::backgroundColourId, gray.withAlpha(0.15f));
    setColour(Slider::trackColourId, gray.withAlpha(0.5f));
    setColour(BubbleComponent::backgroundColourId, Colours::panel);
    setColour(BubbleComponent::outlineColourId, Colours::popUpOutline);
    setColour(TooltipWindow::textColourId, gray.brighter(0.5f));
    setColour(CaretComponent::caretColourId, juce::Colours::white);
    setColour(ListBox::backgroundColourId, juce::Colours::black.brighter(0.15f).withAlpha(0.666f));
    setColour(ListBox::outlineColourId, juce::Colours::black);
}

std::unique_ptr<juce::DropShadower> LookAndFeel::createDropShadowerForComponent(juce::Component&)
{
    return nullptr;
}

void LookAndFeel::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return Fonts::make(Fonts::OpenSansBold(), 17.0f);
}

void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool)
{
    using juce::TextButton;
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);

    if (isMouseOverButton)
        g.setColour(juce::Colours::white);
    else
        g.setColour(button.findColour(button.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId)
                        .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // Placement of the framework's classic button text.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                         juce::Justification::centred, 2);
}

void LookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

void LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                    const juce::String& text, const juce::String& shortcutKeyText,
                                    const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    using juce::PopupMenu;

    if (isSeparator)
    {
        auto r = area.reduced(5, 0);
        r.removeFromTop(juce::roundToInt(static_cast<float>(r.getHeight()) * 0.5f - 0.5f));
        g.setColour(findColour(PopupMenu::textColourId).withAlpha(0.3f));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour(PopupMenu::textColourId);
    auto r = area.reduced(1);

    if (isHighlighted && isActive)
    {
        g.setColour(findColour(PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        g.setColour(findColour(PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
    }

    r.reduce(juce::jmin(5, area.getWidth() / 20), 0);

    // The menu font keeps its height whatever the item height is.
    const auto font = getPopupMenuFont();
    g.setFont(font);

    const auto iconArea = r.removeFromLeft(juce::roundToInt(font.getHeight())).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        r.removeFromLeft(juce::roundToInt(font.getHeight() * 0.5f));
    }
    else if (isTicked)
    {
        // The chosen entry is marked by a small filled triangle pointing right.
        juce::Path triangle;
        triangle.addPolygon({ 0.75f * iconArea.getWidth(), 0.55f * static_cast<float>(r.getHeight()) }, 3,
                            0.2f * static_cast<float>(r.getHeight()), -0.5f);
        g.fillPath(triangle);
    }

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float>(r.removeFromRight(static_cast<int>(arrowH)).getX());
        const auto halfH = static_cast<float>(r.getCentreY());

        juce::Path chevron;
        chevron.startNewSubPath(x, halfH - arrowH * 0.5f);
        chevron.lineTo(x + arrowH * 0.6f, halfH);
        chevron.lineTo(x, halfH + arrowH * 0.5f);
        g.strokePath(chevron, juce::PathStrokeType(2.0f));
    }

    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight(small.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return Fonts::make(Fonts::OpenSansSemiBold(), 14.0f, 0.05f);
}

void LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                               juce::ComboBox& box)
{
    // A flat face: no outline and no arrow; the text is the box's own label.
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

juce::Font LookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return Fonts::make(Fonts::OpenSansSemiBold(), 14.0f, 0.05f);
}

juce::Font LookAndFeel::getLabelFont(juce::Label&)
{
    // Every label of the plug-in uses one face and size, whatever font it was given.
    return Fonts::make(Fonts::OpenSansSemiBold(), 14.0f, 0.05f);
}

juce::Font LookAndFeel::getSliderPopupFont(juce::Slider&)
{
    return Fonts::make(Fonts::OpenSansSemiBold(), 14.0f, 0.05f);
}

int LookAndFeel::getSliderPopupPlacement(juce::Slider&)
{
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

juce::Path LookAndFeel::cornerResizerPath(float w, float h)
{
    // Three squares of side s and two gaps of phi fill the height: the right column, the bottom row
    // and the middle cell of the diagonal of a 3 x 3 grid.
    const float s = (h - 2.0f * phi) / 3.0f;
    const juce::Point<float> corners[] = {
        { w - s, 0.0f },         { 0.0f, h - s },         { w - s, s + phi },
        { s + phi, h - s },      { w - s, 2.0f * s + 2.0f * phi }, { w - 2.0f * s - phi, h - 2.0f * s - phi },
    };

    juce::Path path;
    for (const auto& c : corners)
        path.addRoundedRectangle(c.x, c.y, s, s, 1.0f);
    return path;
}

void LookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    auto path = cornerResizerPath(static_cast<float>(w), static_cast<float>(h));
    path.applyTransform(juce::AffineTransform::scale(0.8f));

    if (isMouseDragging)
        g.setColour(Colours::fuego);
    else if (isMouseOver)
        g.setColour(Colours::graniteGray);
    else
        g.setColour(Colours::graniteGray.withAlpha(0.3f));

    g.fillPath(path);
}

void LookAndFeel::drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                           juce::Image& cachedImage)
{
    if (cachedImage.isNull())
    {
        cachedImage = juce::Image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics shadow(cachedImage);
        juce::DropShadow(Colours::popUpOutline, 8, { 0, 2 }).drawForPath(shadow, path);
    }

    g.drawImageAt(cachedImage, 0, 0);

    g.setColour(box.findColour(juce::PopupMenu::backgroundColourId));
    g.fillPath(path);

    g.setColour(Colours::popUpOutline);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}
} // namespace Velmor
