/*
 * Tests the Velmor look-and-feel, message boxes and buttons by comparing colour tables, fonts and
 * dialog settings with expected values and by drawing into small images and sampling pixels.
 * render gives each drawing a transparent ARGB image, so empty areas read back with alpha 0 and
 * only what was drawn shows up. The drawing tests count pixels in fixed rows and regions instead
 * of comparing whole images, so small anti-aliasing differences do not break them.
 */
#include "plugin/PluginProcessor.h"
#include "velmor/VelmorButton.h"
#include "velmor/VelmorColours.h"
#include "velmor/VelmorFonts.h"
#include "velmor/VelmorLookAndFeel.h"
#include "velmor/VelmorMessageBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
juce::Image render(int w, int h, const std::function<void(juce::Graphics&)>& draw)
{
    // The final true clears the image to transparent black, which the separator and icon tests
    // rely on when they test for alpha 0.
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

void expectFont(const juce::Font& f, const juce::Typeface::Ptr& face, float height, float kerning, const char* what)
{
    // Typefaces are compared by pointer, so the test checks that the font uses the embedded face
    // object and not just a face with the same name.
    EXPECT_EQ(f.getTypefacePtr().get(), face.get()) << what;
    EXPECT_FLOAT_EQ(f.getHeight(), height) << what;
    EXPECT_FLOAT_EQ(f.getExtraKerningFactor(), kerning) << what;
}
} // namespace

TEST(VelmorLookAndFeel, PaletteAndColourTable)
{
    using namespace juce;
    // The palette constants are checked by exact ARGB value, alpha included; the dim text colour
    // is the only one here with partial alpha.
    EXPECT_EQ(Velmor::Colours::graniteGray.getARGB(), 0xffa5a4a4u);
    EXPECT_EQ(Velmor::Colours::fuego.getARGB(), 0xffed562bu);
    EXPECT_EQ(Velmor::Colours::panel.getARGB(), 0xff000000u);
    EXPECT_EQ(Velmor::Colours::menu.getARGB(), 0xff171717u);
    EXPECT_EQ(Velmor::Colours::dimText.getARGB(), 0x1aa5a4a4u);
    EXPECT_NEAR(Velmor::phi, 1.618034f, 1e-6f);

    Velmor::LookAndFeel laf;
    struct Row { int id; uint32_t argb; };
    // Each row pairs a framework colour id with the ARGB value the look-and-feel must register for
    // it.
    const Row rows[] = {
        { ComboBox::backgroundColourId, 0xff2a2a2a },         { ComboBox::textColourId, 0xffd2d1d1 },
        { PopupMenu::backgroundColourId, 0xff171717 },        { PopupMenu::textColourId, 0xffa5a4a4 },
        { PopupMenu::highlightedTextColourId, 0xffffffff },   { PopupMenu::highlightedBackgroundColourId, 0x1aa5a4a4 },
        { TextButton::textColourOffId, 0xffa5a4a4 },          { DrawableButton::backgroundOnColourId, 0x00000000 },
        { Label::textColourId, 0xffa5a4a4 },                  { Label::backgroundWhenEditingColourId, 0x1aa5a4a4 },
        { TextEditor::highlightColourId, 0x80a5a4a4 },        { Slider::backgroundColourId, 0x26a5a4a4 },
        { Slider::trackColourId, 0x80a5a4a4 },                { BubbleComponent::backgroundColourId, 0xff000000 },
        { BubbleComponent::outlineColourId, 0xff000000 },     { TooltipWindow::textColourId, 0xffc3c2c2 },
        { ListBox::backgroundColourId, 0xaa212121 },          { ListBox::outlineColourId, 0xff000000 },
    };
    // A mismatch reports the colour id in hexadecimal, so the failing row can be found in the
    // table.
    for (const auto& r : rows)
        EXPECT_EQ(laf.findColour(r.id).getARGB(), r.argb) << std::hex << "colour id 0x" << r.id;
}

TEST(VelmorLookAndFeel, FontsAndPlacement)
{
    Velmor::LookAndFeel laf;
    juce::ComboBox box;
    juce::Label label;
    // The label is given its own Regular 20 font so the check below shows that getLabelFont
    // ignores the font the label carries.
    label.setFont(juce::Font(Velmor::Fonts::OpenSansRegular()).withHeight(20.0f));
    juce::Slider slider;
    juce::TextButton button;

    const auto semi = Velmor::Fonts::OpenSansSemiBold();
    expectFont(laf.getPopupMenuFont(), semi, 14.0f, 0.05f, "pop-up menu");
    expectFont(laf.getComboBoxFont(box), semi, 14.0f, 0.05f, "combo box");
    expectFont(laf.getLabelFont(label), semi, 14.0f, 0.05f, "label given Regular 20");
    expectFont(laf.getSliderPopupFont(slider), semi, 14.0f, 0.05f, "slider pop-up");
    // The button height of 30 is passed in, yet the expected font stays Bold at 17, so text button
    // fonts do not scale with the button.
    expectFont(laf.getTextButtonFont(button, 30), Velmor::Fonts::OpenSansBold(), 17.0f, 0.0f, "text button");
    EXPECT_EQ(laf.getSliderPopupPlacement(slider), 3);

    juce::Component c;
    // A null shadower means components drawn with this look-and-feel get no drop shadow.
    EXPECT_EQ(laf.createDropShadowerForComponent(c), nullptr);

    // The embedded faces are the Open Sans family.
    for (const auto& face : { Velmor::Fonts::OpenSansRegular(), semi, Velmor::Fonts::OpenSansBold() })
    {
        // A null typeface would mean the embedded font data failed to load; ASSERT stops before
        // the null pointer would be used.
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->getName(), "Open Sans");
    }
    EXPECT_EQ(Velmor::Fonts::OpenSansBold()->getStyle(), "Bold");
}

TEST(VelmorLookAndFeel, FlatComboBoxAndMenuItems)
{
    Velmor::LookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel(&laf);
    // The arguments draw a 60 by 20 box that is not pressed; the sample points cover a corner, the
    // centre and the right-hand end where an arrow would be drawn.
    const auto face = render(60, 20, [&](juce::Graphics& g) { laf.drawComboBox(g, 60, 20, false, 40, 0, 20, 20, box); });
    for (const auto& p : { juce::Point<int>(1, 1), juce::Point<int>(30, 10), juce::Point<int>(55, 10) })
        EXPECT_EQ(face.getPixelAt(p.x, p.y).getARGB(), 0xff2a2a2au) << "no outline, no arrow";
    // The box is detached from the look-and-feel right after use, before the same object draws the
    // menu items below.
    box.setLookAndFeel(nullptr);

    // A highlighted, ticked entry with a sub-menu: faint background, white text, a filled triangle at
    // the left and a chevron at the right.
    const juce::Rectangle<int> area(0, 0, 200, 24);
    const auto item = render(200, 24, [&](juce::Graphics& g) {
        g.fillAll(laf.findColour(juce::PopupMenu::backgroundColourId));
        laf.drawPopupMenuItem(g, area, false, true, true, true, true, "", "", nullptr, nullptr);
    });
    // Sampled at the top of the row, clear of the text and marks, where only the highlight covers
    // the menu background.
    const auto background = item.getPixelAt(100, 3);
    // The red channel must rise above the menu background's 0x17 but stay well under full
    // brightness, which shows a faint translucent fill.
    EXPECT_GT(background.getRed(), 0x17) << "highlight drawn over the menu colour";
    EXPECT_LT(background.getRed(), 0x30);
    // Triangle centre: 0.75 x icon width (14 units) from the item's left, 0.55 x the item height.
    EXPECT_GT(item.getPixelAt(10, 12).getRed(), 0xc0) << "triangle mark in the highlighted text colour";
    // Left of the triangle the pixel stays dark, so the bright pixel at x = 10 is the mark and not
    // a fill across the whole row.
    EXPECT_LT(item.getPixelAt(3, 12).getRed(), 0x40);
    // The chevron's position is not fixed to one pixel, so any bright pixel in the 15 columns
    // before the right edge passes.
    bool chevron = false;
    for (int x = 180; x < 195; ++x)
        chevron = chevron || item.getPixelAt(x, 12).getRed() > 0xc0;
    EXPECT_TRUE(chevron);

    // A separator is one faint line in the middle.
    const auto separator = render(100, 10, [&](juce::Graphics& g) {
        // The first flag marks a separator; the rest match the highlighted item's settings, to
        // show a separator ignores them.
        laf.drawPopupMenuItem(g, { 0, 0, 100, 10 }, true, true, false, false, false, "", "", nullptr, nullptr);
    });
    // Row 4 of a 10-pixel item carries the line at 30 % opacity.
    EXPECT_EQ(separator.getPixelAt(50, 4).getAlpha(), juce::roundToInt(0.3f * 255));
    // Row 6 and x = 2 stay empty, so the line is a single row thick and does not reach the item's
    // left edge.
    EXPECT_EQ(separator.getPixelAt(50, 6).getAlpha(), 0);
    EXPECT_EQ(separator.getPixelAt(2, 4).getAlpha(), 0);
}

TEST(VelmorLookAndFeel, CornerResizerIsSixSquaresColouredByState)
{
    const auto path = Velmor::LookAndFeel::cornerResizerPath(18.0f, 18.0f);
    // Three squares and two gaps of phi fill the side: s = (18 - 3.236) / 3, about 4.92.
    const float s = (18.0f - 2.0f * Velmor::phi) / 3.0f;
    EXPECT_NEAR(path.getBounds().getWidth(), 18.0f, 1e-3f);
    EXPECT_NEAR(path.getBounds().getHeight(), 18.0f, 1e-3f);
    // Filled cells: right column, bottom row, middle of the diagonal; empty: the rest.
    const float cell = s + Velmor::phi;
    auto centre = [&](int col, int row) { return juce::Point<float>(col * cell + s / 2, row * cell + s / 2); };
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
        {
            // Column 2 and row 2 share a corner, giving 3 + 3 - 1 = 5 squares; the middle one
            // makes the six.
            const bool filled = col == 2 || row == 2 || (col == 1 && row == 1);
            EXPECT_EQ(path.contains(centre(col, row)), filled) << col << "," << row;
        }

    Velmor::LookAndFeel laf;
    auto colourAt = [&](bool over, bool dragging) {
        const auto image = render(18, 18, [&](juce::Graphics& g) { laf.drawCornerResizer(g, 18, 18, over, dragging); });
        return image.getPixelAt(13, 13); // inside the bottom-right square after the 0.8 scale
    };
    // Dragging is checked separately from hovering; each state must produce its own exact colour.
    EXPECT_EQ(colourAt(false, true).getARGB(), 0xffed562bu);
    EXPECT_EQ(colourAt(true, false).getARGB(), 0xffa5a4a4u);
    // The idle state is checked by alpha only: 30 % opacity.
    EXPECT_EQ(colourAt(false, false).getAlpha(), juce::roundToInt(0.3f * 255));
}

TEST(VelmorMessageBox, TextsButtonsAndIcons)
{
    using namespace Velmor::MessageBox;
    juce::Component owner;

    // The title is built from the preset name passed in, and the owner passed in is kept as the
    // associated component.
    const auto replace = Options::askReplacePreset("PA 4x12", &owner);
    EXPECT_EQ(replace.getTitle(), "PA 4x12 is already exist.");
    EXPECT_EQ(replace.getMessage(), "Are you sure you want to overwrite this preset?");
    EXPECT_EQ(replace.getIconType(), juce::MessageBoxIconType::QuestionIcon);
    ASSERT_EQ(replace.getNumButtons(), 2);
    EXPECT_EQ(replace.getButtonText(0), "YES");
    EXPECT_EQ(replace.getButtonText(1), "NO");
    EXPECT_EQ(replace.getAssociatedComponent(), &owner);

    const auto newer = Options::newerVersionPreset("Lead.vbpap", nullptr);
    EXPECT_EQ(newer.getTitle(), "Lead.vbpap");
    EXPECT_EQ(newer.getMessage(), "was made using a newer version of Basalt Power Amp\nTo use this preset correctly, "
                                  "please install the newest version from: \n" + downloadPage);
    // The download page text must contain no URL scheme.
    EXPECT_FALSE(downloadPage.contains("://"));
    EXPECT_EQ(newer.getIconType(), juce::MessageBoxIconType::WarningIcon);
    ASSERT_EQ(newer.getNumButtons(), 1);
    EXPECT_EQ(newer.getButtonText(0), "OK");
    EXPECT_EQ(newer.getAssociatedComponent(), nullptr);

    // The framework's alert window answers with legacy codes here; callers get button indices.
#if JUCE_LINUX
    EXPECT_EQ(buttonIndexFromResult(1, 2), 0);
    // With two buttons legacy code 1 maps to index 0 and code 0 to index 1; with three, codes 1
    // and 2 map to indices 0 and 1 and code 0 to the last. Code 0 always means the last button.
    EXPECT_EQ(buttonIndexFromResult(0, 2), 1);
    EXPECT_EQ(buttonIndexFromResult(1, 3), 0);
    EXPECT_EQ(buttonIndexFromResult(2, 3), 1);
    EXPECT_EQ(buttonIndexFromResult(0, 3), 2);
    EXPECT_EQ(buttonIndexFromResult(0, 1), 0);
#endif

    // This box has a single OK button and uses the product name as its title.
    const auto manual = Options::manualNotFound(nullptr);
    EXPECT_EQ(manual.getTitle(), "Basalt Power Amp");
    EXPECT_EQ(manual.getMessage(), "User Manual not found");
    EXPECT_EQ(manual.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(manual.getButtonText(0), "OK");
}

TEST(VelmorButton, IconStatesAndCopyArrow)
{
    Velmor::Button::Logo logo;
    Velmor::Button::Hamburger hamburger;
    Velmor::Button::Prev prev;
    Velmor::Button::Next next;
    Velmor::Button::Copy copy;
    Velmor::Button::Gear gear;
    // Every button type must use ImageFitted, have an empty name, and supply normal, over and down
    // images.
    for (juce::DrawableButton* b : std::initializer_list<juce::DrawableButton*> { &logo, &hamburger, &prev, &next, &copy, &gear })
    {
        EXPECT_EQ(b->getStyle(), juce::DrawableButton::ImageFitted);
        EXPECT_TRUE(b->getName().isEmpty());
        ASSERT_NE(b->getNormalImage(), nullptr);
        EXPECT_NE(b->getOverImage(), nullptr);
        EXPECT_NE(b->getDownImage(), nullptr);
    }

    // Which way a triangle icon points: compare the ink in its left and right thirds at mid-height.
    auto pointsLeft = [](const juce::Drawable& d) {
        // Row 35 of a 140-pixel-high image is sampled; left and right count the inked pixels in
        // the first and last 40 columns.
        const auto image = render(120, 140, [&](juce::Graphics& g) { d.drawWithin(g, { 0, 0, 120, 140 }, {}, 1.0f); });
        int left = 0, right = 0;
        for (int x = 0; x < 40; ++x)
            left += image.getPixelAt(x, 35).getAlpha() > 0;
        for (int x = 80; x < 120; ++x)
            right += image.getPixelAt(x, 35).getAlpha() > 0;
        return right > left; // the wide end of a left-pointing triangle is on the right
    };
    EXPECT_TRUE(pointsLeft(*prev.getNormalImage()));
    EXPECT_FALSE(pointsLeft(*next.getNormalImage()));

    // The copy button's arrow faces the other way when toggled on, so getCurrentImage changes with
    // the toggle state.
    EXPECT_FALSE(pointsLeft(*copy.getCurrentImage()));
    copy.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(pointsLeft(*copy.getCurrentImage()));

    // Colours: grey, white under the mouse, 40 % grey pressed.
    auto inkAt = [](const juce::Drawable& d, int x, int y) {
        const auto image = render(120, 140, [&](juce::Graphics& g) { d.drawWithin(g, { 0, 0, 120, 140 }, {}, 1.0f); });
        return image.getPixelAt(x, y);
    };
    // The centre pixel (60, 70) is where the triangle's ink is sampled.
    auto inkOf = [&](const juce::Drawable& d) { return inkAt(d, 60, 70); };
    EXPECT_EQ(inkOf(*next.getNormalImage()).getARGB(), 0xffa5a4a4u);
    EXPECT_EQ(inkOf(*next.getOverImage()).getARGB(), 0xffffffffu);
    // The pressed state is checked by alpha alone: 40 % opacity of the same ink.
    EXPECT_EQ(inkOf(*next.getDownImage()).getAlpha(), juce::roundToInt(0.4f * 255));

    // The logo: an outline in grey, red-orange facets under the mouse, grey facets pressed.
    auto inks = [](const juce::Drawable& d) {
        const auto image = render(120, 120, [&](juce::Graphics& g) { d.drawWithin(g, { 0, 0, 120, 120 }, {}, 1.0f); });
        int drawn = 0, reddish = 0, grey = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                // Only pixels of at least alpha 250 are counted, so anti-aliased edges do not blur
                // the colour classes.
                if (c.getAlpha() < 250)
                    continue;
                ++drawn;
                // Reddish means red exceeds green by more than 60; grey means all three channels
                // lie within 2 of each other.
                reddish += c.getRed() > c.getGreen() + 60;
                grey += std::abs(c.getRed() - c.getGreen()) <= 2 && std::abs(c.getGreen() - c.getBlue()) <= 2;
            }
        return std::array<int, 3> { drawn, reddish, grey };
    };
    const auto normal = inks(*logo.getNormalImage());
    const auto over = inks(*logo.getOverImage());
    const auto down = inks(*logo.getDownImage());
    EXPECT_GT(normal[0], 0);
    EXPECT_EQ(normal[2], normal[0]) << "the outline is grey";
    EXPECT_GT(over[0], 0);
    // Over 90 % of the drawn pixels must fall in the class, which allows for some edge pixels of
    // other colours.
    EXPECT_GT(over[1], over[0] * 9 / 10) << "red-orange under the mouse";
    EXPECT_GT(down[0], 0);
    EXPECT_GT(down[2], down[0] * 9 / 10) << "grey when pressed";
}

TEST(VelmorMessageBox, BoxesCentreOnTheEditorThatAsked)
{
    // A part deep inside an editor anchors its boxes to the editor; a part of no editor to its own
    // window; nothing given and no editor showing: the screen.
    struct Editor : juce::AudioProcessorEditor
    {
        explicit Editor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) {}
    };
    // A real processor is needed to build an editor, and this editor adds nothing to the base
    // class.
    BasaltPowerAmpAudioProcessor processor;
    Editor editor(processor);
    juce::Component panel, button;
    editor.addAndMakeVisible(panel);
    panel.addAndMakeVisible(button);
    // The button is two levels inside the editor, so dialogAnchor must walk up past the panel; the
    // editor itself anchors to itself.
    EXPECT_EQ(Velmor::MessageBox::dialogAnchor(&button), &editor);
    EXPECT_EQ(Velmor::MessageBox::dialogAnchor(&editor), &editor);

    juce::Component window, child;
    window.addAndMakeVisible(child);
    // Without an enclosing editor, the topmost parent component is used.
    EXPECT_EQ(Velmor::MessageBox::dialogAnchor(&child), &window);
    // With no component given, dialogAnchor returns null; this test shows no editor on screen.
    EXPECT_EQ(Velmor::MessageBox::dialogAnchor(nullptr), nullptr);

    // The options keep what the caller gave; the anchor is chosen when the box is shown.
    EXPECT_EQ(Velmor::MessageBox::Options::askReplacePreset("x", &button).getAssociatedComponent(), &button);
}
