/*
 * Paints the plug-in's controls, menus, dialogs and file browser in a dark palette by overriding
 * the drawing, font and layout hooks of the framework's LookAndFeel_V4. The constructor installs a
 * colour scheme for everything the look does not name, then setColours overrides single colour ids
 * on top of it. Every font comes from the shared Open Sans faces through Fonts::make. Dialogs tie
 * several members together: createAlertWindow attaches this look before adding buttons so they are
 * sized by getWidthsForTextButtons, orders them with isDefaultButton, and lays them out in the
 * frame that dialogPadding and dialogRule define, which drawAlertBox then paints.
 */
#include "velmor/VelmorLookAndFeel.h"

#include "velmor/VelmorColours.h"
#include "velmor/VelmorFonts.h"

namespace Velmor
{
namespace
{
// The framework's colour scheme in the maker's palette: it colours everything the table below does
// not name (dialogs, file lists, text fields, scroll bars).
juce::LookAndFeel_V4::ColourScheme velmorScheme()
{
    const auto gray = Colours::graniteGray;
    // The nine values follow the order of the scheme's colour roles, so a value put in the wrong
    // place colours the wrong role without any error.
    return { Colours::menu,                          // window background
             juce::Colour(0xff2a2a2a),               // widget background
             Colours::menu,                          // menu background
             gray.withAlpha(0.35f),                  // outline
             gray.brighter(1.0f),                    // default text
             gray.darker(0.5f),                      // default fill
             juce::Colours::white,                   // highlighted text
             Colours::fuego.darker(0.9f),            // highlighted fill
             gray };                                 // menu text
}

// Shared by alert text, text editors and the file dialog's path, filename and list texts, so these
// always match one another.
const juce::Colour dialogText = Colours::graniteGray.brighter(1.0f); // 0xffd2d1d1
} // namespace

LookAndFeel::LookAndFeel()
{
    // The scheme must come first: setColourScheme assigns many colour ids at once and would
    // overwrite the specific ids that setColours sets.
    setColourScheme(velmorScheme());
    setColours();
}

// Components look these ids up through findColour, so a component that sets its own colour for an
// id still overrides the value given here.
void LookAndFeel::setColours()
{
    using namespace juce;
    const auto gray = Colours::graniteGray;

    // A face slightly lighter than black, which drawComboBox fills without outline or arrow.
    setColour(ComboBox::backgroundColourId, juce::Colours::black.brighter(0.2f));
    setColour(ComboBox::textColourId, gray.brighter(1.0f));
    setColour(PopupMenu::backgroundColourId, Colours::menu);
    setColour(PopupMenu::textColourId, gray);
    setColour(PopupMenu::highlightedTextColourId, juce::Colours::white);
    // drawPopupMenuItem uses this background together with highlightedTextColourId, and only for
    // active items.
    setColour(PopupMenu::highlightedBackgroundColourId, Colours::dimText);
    setColour(TextButton::textColourOffId, gray);
    setColour(DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setColour(Label::textColourId, gray);
    setColour(Label::backgroundWhenEditingColourId, Colours::dimText);
    setColour(TextEditor::highlightedTextColourId, juce::Colours::white);
    // A focused editor draws its outline in this transparent colour, so it shows no focus ring.
    setColour(TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour(TextEditor::highlightColourId, gray.withAlpha(0.5f));
    // With a transparent background and outline, the slider's value box shows only its text over
    // whatever lies behind it.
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
    // The list background is translucent, so the window colour behind it shows through.
    setColour(ListBox::backgroundColourId, juce::Colours::black.brighter(0.15f).withAlpha(0.666f));
    setColour(ListBox::outlineColourId, juce::Colours::black);

    // Dialogs and their parts.
    setColour(AlertWindow::backgroundColourId, Colours::menu);
    setColour(AlertWindow::textColourId, dialogText);
    setColour(AlertWindow::outlineColourId, gray.withAlpha(0.3f));
    // Both states share one colour, so toggling a text button does not change its face;
    // drawButtonBackground only varies it by enabled, pressed and hover state.
    setColour(TextButton::buttonColourId, juce::Colour(0xff2a2a2a));
    setColour(TextButton::buttonOnColourId, juce::Colour(0xff2a2a2a));
    // Input fields get a darker face than buttons and the path box, which repeat the scheme's
    // widget background.
    setColour(TextEditor::backgroundColourId, juce::Colour(0xff0e0e0e));
    setColour(TextEditor::textColourId, dialogText);
    setColour(TextEditor::outlineColourId, gray.withAlpha(0.35f));
    setColour(FileChooserDialogBox::titleTextColourId, dialogText);
    setColour(FileBrowserComponent::currentPathBoxBackgroundColourId, juce::Colour(0xff2a2a2a));
    setColour(FileBrowserComponent::currentPathBoxTextColourId, dialogText);
    setColour(FileBrowserComponent::filenameBoxBackgroundColourId, juce::Colour(0xff0e0e0e));
    setColour(FileBrowserComponent::filenameBoxTextColourId, dialogText);
    setColour(DirectoryContentsDisplayComponent::textColourId, dialogText);
    // The file list selection uses the same darkened accent as the scheme's highlighted fill.
    setColour(DirectoryContentsDisplayComponent::highlightColourId, Colours::fuego.darker(0.9f));
    setColour(DirectoryContentsDisplayComponent::highlightedTextColourId, juce::Colours::white);
    setColour(ScrollBar::thumbColourId, gray.darker(0.5f));
}

// A button counts as default only when Return is one of its shortcuts; createAlertWindow gives
// Return to a single button or to the first of two, so in a three-button dialog no button is
// default.
bool LookAndFeel::isDefaultButton(const juce::Button& button)
{
    return button.isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::returnKey));
}

// Returning null gives no component a drop shadow, menus and windows using this look included.
std::unique_ptr<juce::DropShadower> LookAndFeel::createDropShadowerForComponent(juce::Component&)
{
    return nullptr;
}

void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                       bool isMouseOverButton, bool isButtonDown)
{
    // A flat face with a fine outline; the default button of a dialog in the accent colour.
    const auto bounds = button.getLocalBounds().toFloat().reduced(0.5f);
    constexpr float corner = 3.0f;
    // The default button replaces whatever colour the button asked for with the darkened accent,
    // so buttonColourId has no effect on it.
    auto face = isDefaultButton(button) ? Colours::fuego.darker(0.25f) : backgroundColour;
    // The order of the tests matters: disabled wins over pressed, and pressed over hover, so a
    // disabled button never lights up under the mouse.
    if (! button.isEnabled())
        face = face.withMultipliedAlpha(0.5f);
    else if (isButtonDown)
        face = face.darker(0.3f);
    else if (isMouseOverButton)
        face = face.brighter(0.12f);

    g.setColour(face);
    g.fillRoundedRectangle(bounds, corner);
    // The outline depends only on default status, not on the face's state.
    g.setColour(isDefaultButton(button) ? Colours::fuego : Colours::graniteGray.withAlpha(0.35f));
    g.drawRoundedRectangle(bounds, corner, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    // The font height ignores the button height; drawButtonText fits the label into the space left
    // after its indents.
    return Fonts::make(Fonts::OpenSansBold(), 17.0f);
}

void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool)
{
    using juce::TextButton;
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);

    // A disabled default button falls through to the grey, half-alpha text, so it reads as
    // unavailable even on its accent face.
    if (isMouseOverButton || (isDefaultButton(button) && button.isEnabled()))
        g.setColour(juce::Colours::white);
    else
        g.setColour(button.findColour(button.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId)
                        .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // Placement of the framework's classic button text.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    // For a 30-pixel-high button at least 30 wide: yIndent = min(4, 9) = 4, cornerSize = 15,
    // fontHeight = round(17 × 0.6) = 10, each side indent = min(10, 2 + 7) = 9, so the text gets
    // the width minus 18 and a height of 22.
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // A button narrower than its two indents draws no text rather than passing a negative width.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                         juce::Justification::centred, 2);
}

void LookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Reads the look's own colour id, the one setColours sets, and draws no border.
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
        // Moves the one-pixel line to the vertical middle: for a 9-pixel separator, round(4.5 −
        // 0.5) = 4 rows are removed, leaving the line on the fifth row.
        r.removeFromTop(juce::roundToInt(static_cast<float>(r.getHeight()) * 0.5f - 0.5f));
        g.setColour(findColour(PopupMenu::textColourId).withAlpha(0.3f));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    // An explicit item colour replaces the menu text colour, but the highlighted active row
    // ignores it and uses highlightedTextColourId.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour(PopupMenu::textColourId);
    auto r = area.reduced(1);

    // Inactive items are never highlighted; they keep half-alpha text even under the mouse.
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

    // The horizontal inset is at most 5 pixels and shrinks for narrow menus: a 60-pixel item gets
    // 60 / 20 = 3.
    r.reduce(juce::jmin(5, area.getWidth() / 20), 0);

    // The menu font keeps its height whatever the item height is.
    const auto font = getPopupMenuFont();
    g.setFont(font);

    // A column as wide as the font height (14) is reserved on the left whether or not the item has
    // an icon or tick, so all labels line up.
    const auto iconArea = r.removeFromLeft(juce::roundToInt(font.getHeight())).toFloat();

    // An icon takes precedence: a ticked item with an icon shows only the icon, with an extra
    // half-font gap after it.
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
        // With a 14-unit font and an r of 22 pixels, the centre sits at x = 0.75 × 14 = 10.5 and y
        // = 0.55 × 22 = 12.1 with radius 4.4; the vertices fall at −0.5, about 1.59 and 3.69
        // radians clockwise from straight up, so the second lands almost exactly at the right.
        triangle.addPolygon({ 0.75f * iconArea.getWidth(), 0.55f * static_cast<float>(r.getHeight()) }, 3,
                            0.2f * static_cast<float>(r.getHeight()), -0.5f);
        g.fillPath(triangle);
    }

    if (hasSubMenu)
    {
        // Sized from the font ascent, not the row, so the chevron keeps its size in tall rows; its
        // slot is cut from the right of r, so the label never runs under it.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float>(r.removeFromRight(static_cast<int>(arrowH)).getX());
        const auto halfH = static_cast<float>(r.getCentreY());

        juce::Path chevron;
        chevron.startNewSubPath(x, halfH - arrowH * 0.5f);
        chevron.lineTo(x + arrowH * 0.6f, halfH);
        chevron.lineTo(x, halfH + arrowH * 0.5f);
        g.strokePath(chevron, juce::PathStrokeType(2.0f));
    }

    // Keeps a 3-pixel gap at the right; the shortcut text below is right-justified into this same
    // area, so no separate room is reserved for it.
    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        // Three quarters of the menu font (10.5 units for 14), slightly condensed, so the shortcut
        // stays visually secondary.
        small.setHeight(small.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    // Combo boxes, labels and slider pop-ups repeat this face, height and 5% extra kerning in
    // their own getters, so changing one leaves the others as they are.
    return Fonts::make(Fonts::OpenSansSemiBold(), 14.0f, 0.05f);
}

void LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                               juce::ComboBox& box)
{
    // A flat face: no outline and no arrow; the text is the box's own label.
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    // The pressed state and button area are ignored, so the box looks the same whether its menu is
    // open or not.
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
    // Allowing both placements lets the bubble appear below the slider when there is no room above
    // it.
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

juce::Path LookAndFeel::cornerResizerPath(float w, float h)
{
    // Three squares of side s and two gaps of phi fill the height: the right column, the bottom row
    // and the middle cell of the diagonal of a 3 x 3 grid.
    const float s = (h - 2.0f * phi) / 3.0f;
    // With s + phi as the step, the right column sits at y = 0, s + phi and 2s + 2phi (which
    // equals h − s), the bottom row at x = 0 and s + phi, and the diagonal cell one step in from
    // the bottom-right corner; s is positive only while h exceeds 2 × phi.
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
    // Scaling about the origin shrinks the grip toward the top-left, leaving a fifth of the area
    // free at the right and bottom.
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
    // The shadow is rendered only while the cached image is null, so later paints reuse it; the
    // image has the box's size, which clips any blur falling outside the box.
    if (cachedImage.isNull())
    {
        cachedImage = juce::Image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics shadow(cachedImage);
        juce::DropShadow(Colours::popUpOutline, 8, { 0, 2 }).drawForPath(shadow, path);
    }

    // Order matters: the shadow first, then the fill covering it inside the path, then the outline
    // on top.
    g.drawImageAt(cachedImage, 0, 0);

    g.setColour(box.findColour(juce::PopupMenu::backgroundColourId));
    g.fillPath(path);

    g.setColour(Colours::popUpOutline);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}
// ---- dialogs ------------------------------------------------------------------------------------

juce::AlertWindow* LookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                  const juce::String& button1, const juce::String& button2,
                                                  const juce::String& button3, juce::MessageBoxIconType iconType,
                                                  int numButtons, juce::Component* associatedComponent)
{
    // The box takes this look before its buttons are added (they are sized by it), and keeps it even
    // when the framework's default is another one (another editor closed); the editor that owns
    // this look takes it back from any window still open when it goes.
    auto* window = new juce::AlertWindow(title, message, iconType, associatedComponent);
    // The window is returned raw, and the caller takes ownership of it.
    window->setLookAndFeel(this);

    // The buttons, their answers and keys as the framework gives them: Return presses the first of
    // two or the only one, Escape the last, and each also answers to its initial.
    if (numButtons == 1)
    {
        // A single button answers 0 and takes both Escape and Return, so dismissing and confirming
        // give the same result.
        window->addButton(button1, 0, juce::KeyPress(juce::KeyPress::escapeKey), juce::KeyPress(juce::KeyPress::returnKey));
    }
    else
    {
        // Initials are compared after lowercasing; when both buttons share one (as with Save and
        // Skip), the second loses its key so that a single key press cannot match both buttons.
        const juce::KeyPress key1(static_cast<int>(juce::CharacterFunctions::toLowerCase(button1[0])), 0, 0);
        juce::KeyPress key2(static_cast<int>(juce::CharacterFunctions::toLowerCase(button2[0])), 0, 0);
        if (key1 == key2)
            key2 = juce::KeyPress();

        if (numButtons == 2)
        {
            // The first button answers 1 and takes Return, so isDefaultButton reports it as
            // default; the second answers 0 and takes Escape.
            window->addButton(button1, 1, juce::KeyPress(juce::KeyPress::returnKey), key1);
            window->addButton(button2, 0, juce::KeyPress(juce::KeyPress::escapeKey), key2);
        }
        else if (numButtons == 3)
        {
            // With three buttons none takes Return, so none is drawn as default; Escape presses
            // the third, which answers 0. Counts other than one to three add no buttons.
            window->addButton(button1, 1, key1);
            window->addButton(button2, 2, key2);
            window->addButton(button3, 0, juce::KeyPress(juce::KeyPress::escapeKey));
        }
    }

    // The framework has sized the box for its text (and centred it on the associated component).
    // Give it padding, the orange rule and room for the buttons, which sit at the bottom right, the
    // default one last, as dialogs of the desktop put them.
    const auto bounds = window->getBounds();
    // Growing by one padding while keeping the centre preserves the framework's placement: a 300 ×
    // 120 box becomes 320 × 140.
    const int w = bounds.getWidth() + dialogPadding;
    const int h = bounds.getHeight() + dialogPadding;
    window->setBounds(bounds.withSizeKeepingCentre(w, h));

    juce::Array<juce::TextButton*> buttons;
    for (auto* child : window->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
            buttons.add(b);
    // The stable sort moves the default button to the end and keeps the others in creation order,
    // so OK, Cancel becomes Cancel, OK.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](auto* a, auto* b) { return ! isDefaultButton(*a) && isDefaultButton(*b); });

    // Buttons are placed right to left starting from the last, 10 pixels apart, with their bottom
    // edges one padding above the box's bottom. Two 92-pixel buttons in a 320-wide box land at x =
    // 208 and x = 106.
    int x = w - dialogPadding;
    for (int i = buttons.size(); --i >= 0;)
    {
        auto* b = buttons[i];
        x -= b->getWidth();
        b->setTopLeftPosition(x, h - dialogPadding - b->getHeight());
        x -= 10;
    }
    return window;
}

void LookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                               juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(bounds, 1);
    g.setColour(Colours::fuego);
    // The rule, dialogRule pixels high, is painted over the top edge of the outline.
    g.fillRect(bounds.withHeight(dialogRule));

    // Text starts below the rule plus one padding, 3 + 20 = 23 pixels from the top.
    const auto top = static_cast<float>(dialogRule + dialogPadding);
    auto textLeft = static_cast<float>(dialogPadding);

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // A small badge beside the title instead of the framework's large symbol.
        const auto glyph = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!"
                           : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon  ? "i"
                                                                                          : "?";
        // The badge is 26 units square with its right edge at 46; the text then moves to
        // dialogIconColumn (56), leaving a 10-pixel gap.
        const juce::Rectangle<float> badge(static_cast<float>(dialogPadding), top - 2.0f, 26.0f, 26.0f);
        g.setColour(Colours::fuego);
        g.drawEllipse(badge.reduced(1.0f), 2.0f);
        g.setFont(Fonts::make(Fonts::OpenSansBold(), 18.0f));
        g.drawText(glyph, badge, juce::Justification::centred, false);
        textLeft = static_cast<float>(dialogIconColumn);
    }

    // The title's runs in white, the message's in the dialog text colour.
    const auto titleHeight = getAlertWindowTitleFont().getHeight();
    for (int i = 0; i < textLayout.getNumLines(); ++i)
        for (auto* run : textLayout.getLine(i).runs)
            run->colour = juce::approximatelyEqual(run->font.getHeight(), titleHeight)
                              ? juce::Colours::white
                              : alert.findColour(juce::AlertWindow::textColourId);

    // The text stops above the button row; the height is clamped at zero for very short windows.
    // For a 140-pixel-high box, buttonTop = 140 − 20 − 30 = 90, leaving 67 for text.
    const auto buttonTop = static_cast<float>(alert.getHeight() - dialogPadding - getAlertWindowButtonHeight());
    textLayout.draw(g, { textLeft, top, static_cast<float>(alert.getWidth()) - textLeft - dialogPadding,
                         juce::jmax(0.0f, buttonTop - top) });
}

int LookAndFeel::getAlertWindowButtonHeight()
{
    // Used by the framework's layout as well as by drawAlertBox and getWidthsForTextButtons, so
    // changing it moves the text limit and the button size together.
    return 30;
}

juce::Array<int> LookAndFeel::getWidthsForTextButtons(juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    juce::Array<int> widths;
    for (auto* b : buttons)
        widths.add(juce::jmax(dialogButtonWidth, getTextButtonWidthToFitText(*b, getAlertWindowButtonHeight())));
    return widths;
}

juce::Font LookAndFeel::getAlertWindowTitleFont()
{
    return Fonts::make(Fonts::OpenSansBold(), 17.0f);
}

juce::Font LookAndFeel::getAlertWindowMessageFont()
{
    // Kept at a different height from the title font because drawAlertBox colours text runs by
    // height.
    return Fonts::make(Fonts::OpenSansRegular(), 15.0f);
}

juce::Font LookAndFeel::getAlertWindowFont()
{
    return Fonts::make(Fonts::OpenSansRegular(), 14.0f);
}

juce::AttributedString LookAndFeel::createFileChooserHeaderText(const juce::String& title,
                                                                const juce::String& instructions)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    s.append(title, Fonts::make(Fonts::OpenSansBold(), 17.0f), juce::Colours::white);
    // An empty instruction adds nothing, so the header ends on the title with no blank second
    // line.
    if (instructions.isNotEmpty())
        s.append("\n" + instructions, Fonts::make(Fonts::OpenSansRegular(), 14.0f),
                 findColour(juce::FileChooserDialogBox::titleTextColourId));
    return s;
}

juce::Button* LookAndFeel::createFileBrowserGoUpButton()
{
    // The caller takes ownership of the returned button.
    auto* button = new juce::DrawableButton("up", juce::DrawableButton::ImageOnButtonBackground);

    juce::Path arrow;
    // The arrow is built on a 100-unit box, from bottom centre to top, 40 thick with a head 100
    // wide and 50 long; ImageOnButtonBackground scales it to the button.
    arrow.addArrow({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath normal, over;
    normal.setFill(Colours::graniteGray);
    normal.setPath(arrow);
    over.setFill(juce::Colours::white);
    over.setPath(arrow);
    button->setImages(&normal, &over);
    return button;
}

const juce::Drawable* LookAndFeel::getDefaultFolderImage()
{
    // Built on first request and kept in folderImage, so the returned pointer stays valid only as
    // long as this look exists.
    if (folderImage == nullptr)
    {
        // A folder with a tab, outlined, on a 100-unit grid (the list scales it to its rows).
        juce::Path folder;
        folder.startNewSubPath(8.0f, 24.0f);
        folder.lineTo(38.0f, 24.0f);
        folder.lineTo(46.0f, 32.0f);
        folder.lineTo(92.0f, 32.0f);
        folder.lineTo(92.0f, 84.0f);
        folder.lineTo(8.0f, 84.0f);
        folder.closeSubPath();
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath(folder);
        drawable->setFill(Colours::graniteGray.withAlpha(0.15f));
        drawable->setStrokeFill(Colours::graniteGray);
        drawable->setStrokeType(juce::PathStrokeType(6.0f, juce::PathStrokeType::curved));
        folderImage = std::move(drawable);
    }
    return folderImage.get();
}

void LookAndFeel::drawResizableWindowBorder(juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                            juce::ResizableWindow&)
{
    // The same frame as a message box: a fine outline and the orange rule at the top.
    g.setColour(findColour(juce::AlertWindow::outlineColourId));
    // The border size is ignored: the frame is always a one-pixel outline with the rule at the
    // top, matching drawAlertBox.
    g.drawRect(0, 0, w, h, 1);
    g.setColour(Colours::fuego);
    g.fillRect(0, 0, w, dialogRule);
}
} // namespace Velmor
