// The top bar (layout, A/B pages and copy), the settings strip and its toggles, and the about box's
// layout and animations.

#include "velmor/FakeDesktop.h"
#include "velmor/UserFolders.h"

using namespace BasaltTest;

namespace
{
using Editor = BasaltPowerAmpAudioProcessorEditor;
using P = BasaltPowerAmpAudioProcessor;

// The member order matters. folders is built before processor, so the test home's presets and
// settings are reset before any processor exists. Destruction runs in reverse, so the editor goes
// first and folders cleans up last. editor is created only by open(), which lets a test prepare
// processor state before the editor reads it.
struct TopPanel : ::testing::Test
{
    UserFolders folders;
    P processor;
    std::unique_ptr<Editor> editor;

    void open() { editor = std::make_unique<Editor>(processor); }
    // Valid only after open(); before that editor is empty.
    Editor::TopPanel& top() { return *editor->topPanel; }
};

using SettingsStrip = TopPanel;
using AboutBox = TopPanel;

juce::Colour pixel(juce::Component& c, int x, int y)
{
    // The snapshot includes child components at scale 1, so x and y are in c's local units.
    const auto image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
    return image.getPixelAt(x, y);
}
} // namespace

TEST_F(TopPanel, Layout)
{
    // The macro from UserFolders.h skips the test unless HOME is the test home, so nothing here
    // writes the real user's folders.
    REQUIRE_TEST_HOME(folders);
    open();
    auto& t = top();
    EXPECT_EQ(t.getComponentID(), "TOP");
    // At the default 650 x 530 editor the bar takes the full width and 30 units of height.
    EXPECT_EQ(t.getBounds(), juce::Rectangle<int>(0, 0, 650, 30));

    struct Row { juce::Component* c; juce::Rectangle<int> bounds; };
    // Both child order and bounds are checked: children 0 to 4 must be these, in this order. The
    // list's span (130 to 527) overlaps the page selector's start at 523, and the gear's 620 to
    // 650 lies inside the selector's span.
    const Row rows[] = {
        { &t.logo, { 0, 0, 30, 30 } },           { &t.presetMenu, { 104, 4, 22, 22 } },
        { &t.presetList, { 130, 0, 397, 30 } },  { &t.pageSelector, { 523, 0, 127, 30 } },
        { &t.gear, { 620, 0, 30, 30 } },
    };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(t.getChildComponent(i), rows[i].c) << "child " << i;
        EXPECT_EQ(rows[i].c->getBounds(), rows[i].bounds) << "child " << i;
        EXPECT_TRUE(rows[i].c->isVisible());
    }

    auto& page = t.pageSelector;
    // These are in the selector's own coordinates. A covers 0 to 30, the 12-wide copy arrow covers
    // 30 to 42, and B starts at 30 + 12 = 42.
    EXPECT_EQ(page.buttons[0]->getBounds(), juce::Rectangle<int>(0, 0, 30, 30));
    EXPECT_EQ(page.copyButton.getBounds(), juce::Rectangle<int>(30, 0, 12, 30));
    EXPECT_EQ(page.buttons[1]->getBounds(), juce::Rectangle<int>(42, 0, 30, 30));
    EXPECT_EQ(page.buttons[0]->getButtonText(), "A");
    EXPECT_EQ(page.buttons[1]->getRadioGroupId(), 99999);

    auto& list = t.presetList;
    EXPECT_EQ(list.comboBox.getBounds(), juce::Rectangle<int>(0, 3, 397, 24));
    // The list's two 12-wide buttons sit inside the combo box near its right end: 367 + 12 = 379
    // and 379 + 12 = 391, which leaves 6 units before the box's edge at 397.
    EXPECT_EQ(list.buttons[0]->getBounds(), juce::Rectangle<int>(367, 3, 12, 24));
    EXPECT_EQ(list.buttons[1]->getBounds(), juce::Rectangle<int>(379, 3, 12, 24));
    // The centred text keeps the preset name clear of the buttons on both sides only while it is
    // short enough.
    EXPECT_EQ(list.comboBox.getJustificationType(), juce::Justification::centred);

    // Page letters: white when chosen, dark grey otherwise, grey under the mouse.
    juce::Image image(juce::Image::ARGB, 30, 30, true);
    juce::Graphics g(image);
    // brightest clears the image and draws only the button's text with the selector's
    // look-and-feel. It then returns the largest red value among fully opaque pixels. Anti-aliased
    // edge pixels are skipped, so for a grey ink the result is that ink's level.
    const auto brightest = [&](juce::TextButton& b, bool over) {
        image.clear(image.getBounds());
        page.lookAndFeel.drawButtonText(g, b, over, false);
        juce::uint8 best = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                if (image.getPixelAt(x, y).getAlpha() == 255)
                    best = std::max(best, image.getPixelAt(x, y).getRed());
        return best;
    };
    // The selected letter reads 0xff. An unselected letter reads 0x6e, and 0xa5 under the mouse.
    EXPECT_EQ(brightest(*page.buttons[0], false), 0xff);
    EXPECT_EQ(brightest(*page.buttons[1], false), 0x6e);
    EXPECT_EQ(brightest(*page.buttons[1], true), 0xa5);

    // Without the settings button the gear is hidden and the rest stays in place.
    Editor::TopPanel bare(processor, *editor, { false, false, 650, 530 });
    bare.setBounds(0, 0, 650, 30);
    EXPECT_FALSE(bare.gear.isVisible());
    EXPECT_EQ(bare.presetList.getBounds(), juce::Rectangle<int>(130, 0, 397, 30));
}

TEST_F(TopPanel, PageSwitchAndCopy)
{
    REQUIRE_TEST_HOME(folders);
    // slot is the current program's slot. B gets a preset path, and its file is written before
    // open(), so the editor has B's name to show.
    auto& slot = processor.currentSlot();
    slot.presetPath[1] = "B preset.vbpap";
    writePresetFile(folders.presets.getChildFile("B preset.vbpap"));
    open();
    auto& page = top().pageSelector;
    EXPECT_TRUE(page.buttons[0]->getToggleState());
    // Off means the arrow points right, so a copy goes from A to B.
    EXPECT_FALSE(page.copyButton.getToggleState()) << "arrow to the right";

    // A live: a new volume, copied to B; the copy changes nothing that is heard.
    editor->volumeKnob->setValue(0.3, juce::sendNotificationSync);
    // sendNotificationSync above made the knob write the parameter at once, so this copy sees 0.3
    // without a timer tick. The copy writes only B's stored values; the live parameter and B's
    // path stay as they were.
    page.copyButton.onClick();
    EXPECT_FLOAT_EQ(slot.pageValues[1][P::volumeIndex], 0.3f);
    EXPECT_EQ(slot.presetPath[1], "B preset.vbpap") << "the name is not copied";

    // B now plays A's values; the knobs follow within one tick, the arrow points left, the list
    // shows B's preset.
    editor->volumeKnob->setValue(0.7, juce::sendNotificationSync);
    // A click both sets the toggle and runs the handler, so the test does both by hand.
    page.buttons[1]->setToggleState(true, juce::dontSendNotification);
    page.buttons[1]->onClick();
    EXPECT_EQ(slot.activePage, 1);
    // Switching stores the live values (volume 0.7) into the page being left and loads B's stored
    // 0.3 into the parameters.
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.3f);
    EXPECT_FLOAT_EQ(slot.pageValues[0][P::volumeIndex], 0.7f) << "A kept its own value";
    // The knobs take parameter values only in timerCallback, so one call stands for the next tick.
    editor->timerCallback();
    EXPECT_NEAR(editor->volumeKnob->getValue(), 0.3, 1e-6);
    EXPECT_TRUE(page.copyButton.getToggleState());
    // The list shows the path without its extension. The asterisk marks that B's page holds values
    // other than its preset file's.
    EXPECT_EQ(top().presetList.comboBox.getText(), "B preset*") << "B's name; marked, as it plays A's values";

    // B to A: the copy goes left now.
    editor->volumeKnob->setValue(0.9, juce::sendNotificationSync);
    // With B live the arrow's state is on, so this copy writes the live 0.9 into A's stored
    // values.
    page.copyButton.onClick();
    EXPECT_FLOAT_EQ(slot.pageValues[0][P::volumeIndex], 0.9f);
    page.buttons[0]->setToggleState(true, juce::dontSendNotification);
    page.buttons[0]->onClick();
    EXPECT_FLOAT_EQ(processor.volumeParameter->get(), 0.9f);
    EXPECT_FALSE(page.copyButton.getToggleState());

    // A host program change to a program whose live page is B: letters and arrow follow it.
    processor.getProgramSlot(3).activePage = 1;
    // Program 3's slot was given page B before the switch. The editor catches up only on its next
    // tick, so the assertions come after timerCallback.
    processor.setCurrentProgram(3);
    editor->timerCallback();
    EXPECT_TRUE(page.buttons[1]->getToggleState());
    EXPECT_FALSE(page.buttons[0]->getToggleState());
    EXPECT_TRUE(page.copyButton.getToggleState());
}

TEST_F(SettingsStrip, LayoutAndTexts)
{
    REQUIRE_TEST_HOME(folders);
    open();
    auto& s = *editor->settingsPanel;
    EXPECT_EQ(s.getComponentID(), "FXSETTINGS");
    // The strip starts at y 29, one unit inside the top bar's bottom row, and is 31 high, so it
    // ends at 60.
    EXPECT_EQ(s.getBounds(), juce::Rectangle<int>(0, 29, 650, 31));
    EXPECT_EQ(s.inputBoostLabel.getText(), "INPUT BOOST");
    EXPECT_EQ(s.oversamplingLabel.getText(), "OVERSAMPLING");
    EXPECT_EQ(s.oversamplingLabel.getName(), "ovLabel_");

    const char* boost[] = { "OFF", "+6dB", "+12dB", "+24dB" };
    const char* over[] = { "OFF", "2x", "4x", "8x" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.inputBoostToggles[i]->button.getButtonText(), boost[i]);
        EXPECT_EQ(s.oversamplingToggles[i]->button.getButtonText(), over[i]);
        // Each row has its own radio group (9436 for input boost, 9435 for oversampling), so
        // choosing in one row never clears the other. Each button fills its cell's local bounds.
        EXPECT_EQ(s.inputBoostToggles[i]->button.getRadioGroupId(), 9436);
        EXPECT_EQ(s.oversamplingToggles[i]->button.getRadioGroupId(), 9435);
        EXPECT_EQ(s.inputBoostToggles[i]->button.getBounds(), s.inputBoostToggles[i]->getLocalBounds());
    }

    // Labels draw in SemiBold 14 whatever font they are given.
    auto font = s.inputBoostLabel.getLookAndFeel().getLabelFont(s.inputBoostLabel);
    // The font comes from the label's look-and-feel, not from the label, so it is SemiBold at 14
    // whatever font the label was given.
    EXPECT_EQ(font.getTypefacePtr().get(), Velmor::Fonts::OpenSansSemiBold().get());
    EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
}

TEST_F(SettingsStrip, TextsHaveRoomAndTheScrewsStayClear)
{
    REQUIRE_TEST_HOME(folders);
    open();
    auto& s = *editor->settingsPanel;

    // Left to right: label, its four toggles, a gap, label, its four toggles; all full height.
    std::vector<juce::Component*> pieces { &s.inputBoostLabel };
    // pieces is built in screen order so that each piece can be compared with the one before it.
    for (auto* t : s.inputBoostToggles)
        pieces.push_back(t);
    pieces.push_back(&s.oversamplingLabel);
    for (auto* t : s.oversamplingToggles)
        pieces.push_back(t);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const auto b = pieces[i]->getBounds();
        EXPECT_EQ(b.getY(), 1);
        EXPECT_EQ(b.getHeight(), 30);
        // The faceplate's top screws: centres 20 and 630 units from the left, radius 6.5, with
        // their shadow. Nothing of the strip's contents lies over them.
        EXPECT_GE(b.getX(), 30) << i;
        // The screws span 20 ± 6.5 (13.5 to 26.5) and 630 ± 6.5 (623.5 to 636.5). The bounds 30
        // and 620 leave a few more units for the shadow.
        EXPECT_LE(b.getRight(), 620) << i;
        if (i > 0)
        {
            // Neighbours may touch but must not overlap.
            EXPECT_LE(pieces[i - 1]->getRight(), b.getX()) << i;
        }
    }
    // The gap is measured from the last boost toggle's right edge to the oversampling label.
    EXPECT_GE(s.oversamplingLabel.getX() - s.inputBoostToggles[3]->getRight(), 20) << "the two rows stay apart";

    // Every text fits its own cell with room to spare: "+12dB" and "+24dB" no longer touch.
    for (auto* row : { &s.inputBoostToggles, &s.oversamplingToggles })
        for (auto* t : *row)
        {
            // The font is asked for at height 30, the cell height. Each cell must be at least 12
            // units wider than its text, and every cell in a row shares the first cell's width.
            const auto font = t->lookAndFeel.getTextButtonFont(t->button, 30);
            const auto text = font.getStringWidthFloat(t->button.getButtonText());
            EXPECT_GE(static_cast<float>(t->getWidth()) - text, 12.0f) << t->button.getButtonText();
            EXPECT_EQ(t->getWidth(), (*row)[0]->getWidth()) << "one width per row";
        }
    for (auto* label : { &s.inputBoostLabel, &s.oversamplingLabel })
    {
        const auto font = label->getLookAndFeel().getLabelFont(*label);
        // The text width plus the label's left and right border must fit the label's width, so the
        // look-and-feel never has to shrink the text.
        EXPECT_LE(font.getStringWidthFloat(label->getText()) + label->getBorderSize().getLeftAndRight(),
                  static_cast<float>(label->getWidth()))
            << label->getText() << ": drawn without squeezing";
    }

    // The same at any window size: the strip is laid out in base units and scaled.
    editor->setSize(460, 375);
    // 460 x 375 keeps roughly the base aspect (460 / 650 ≈ 375 / 530 ≈ 0.708), and the strip's
    // bounds still read in 650-wide base units.
    EXPECT_EQ(s.getBounds(), juce::Rectangle<int>(0, 29, 650, 31));
}

TEST_F(SettingsStrip, TogglesSetAndFollowTheParameters)
{
    REQUIRE_TEST_HOME(folders);
    open();
    auto& s = *editor->settingsPanel;
    // Right after open the first toggle, OFF, is selected.
    EXPECT_TRUE(s.inputBoostToggles[0]->button.getToggleState());

    // "+12dB": "inputBoostType" index 2; its bar orange, the others dark grey.
    s.inputBoostToggles[2]->button.setToggleState(true, juce::dontSendNotification);
    // The toggle state is set first, as a click would, and then the handler runs.
    s.inputBoostToggles[2]->button.onClick();
    EXPECT_EQ(processor.inputBoostTypeParameter->getIndex(), 2);
    editor->timerCallback(); // the other toggles of the row follow the parameter
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.inputBoostToggles[i]->button.getToggleState(), i == 2);
        // Point (17, 21) in the toggle's own coordinates lies on its bar. The selected toggle's
        // bar is fuego; every other bar is graniteGray darkened by 1.0.
        const auto bar = pixel(*s.inputBoostToggles[i], 17, 21);
        EXPECT_EQ(bar, i == 2 ? Velmor::Colours::fuego : Velmor::Colours::graniteGray.darker(1.0f)) << i;
    }

    // Automation of "oversampling" to "8 x" moves the selection at the next tick.
    processor.oversamplingParameter->setValueNotifyingHost(1.0f);
    // The top of the normalised range maps to the last of four choices, index 3 ("8x"). The
    // toggles only follow on the tick.
    editor->timerCallback();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.oversamplingToggles[i]->button.getToggleState(), i == 3);
    // Only the handler runs here, with no toggle state set, and the parameter still becomes index
    // 1.
    s.oversamplingToggles[1]->button.onClick();
    EXPECT_EQ(processor.oversamplingParameter->getIndex(), 1);

    // Text: grey, white under the mouse, grey again while pressed.
    auto& toggle = *s.inputBoostToggles[1];
    // Only rows 0 to 17 are searched for the brightest opaque pixel.
    juce::Image image(juce::Image::ARGB, 35, 30, true);
    juce::Graphics g(image);
    const auto brightest = [&](bool over, bool down) {
        image.clear(image.getBounds());
        toggle.lookAndFeel.drawButtonText(g, toggle.button, over, down);
        juce::uint8 best = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 35; ++x)
                if (image.getPixelAt(x, y).getAlpha() == 255)
                    best = std::max(best, image.getPixelAt(x, y).getRed());
        return best;
    };
    // The levels are ordered differently from the page letters: plain 0xa5, hovered 0xff, pressed
    // 0x6e.
    EXPECT_EQ(brightest(false, false), 0xa5);
    EXPECT_EQ(brightest(true, false), 0xff);
    EXPECT_EQ(brightest(true, true), 0x6e);
}

TEST_F(SettingsStrip, GearShowsTheDimmingStrip)
{
    REQUIRE_TEST_HOME(folders);
    open();
    auto& s = *editor->settingsPanel;
    EXPECT_FALSE(s.isVisible());
    // A point of the strip between its two rows, where only the dimming is drawn.
    EXPECT_NE(editor->getComponentAt(335, 45), &s) << "hidden, it takes no clicks";
    // This is the whole editor's snapshot, taken while the strip is hidden, so it shows only the
    // faceplate.
    const auto plain = pixel(*editor, 335, 45);

    top().gear.onClick();
    EXPECT_TRUE(processor.settingsPageVisible);
    EXPECT_TRUE(s.isVisible());
    const auto dimmed = pixel(*editor, 335, 45);
    EXPECT_LT(dimmed.getBrightness(), plain.getBrightness());
    // Each channel is scaled to about 30 %: a plain red of 40 is expected near 12, within ±2.
    EXPECT_NEAR(dimmed.getRed(), plain.getRed() * 0.3, 2.0) << "70 % black over the faceplate";

    // The host state keeps it.
    juce::MemoryBlock state;
    // The state is captured while the strip is visible. The gear then hides the strip, and
    // restoring the state followed by a fresh editor shows it again, so visibility is carried by
    // the processor's state and read when the editor is built.
    processor.getStateInformation(state);
    top().gear.onClick();
    EXPECT_FALSE(s.isVisible());
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    editor.reset();
    open();
    EXPECT_TRUE(editor->settingsPanel->isVisible());
}

TEST_F(AboutBox, LayoutAtScaleOneAndTwo)
{
    REQUIRE_TEST_HOME(folders);
    open();
    // Content is built standalone on the editor with the second argument false and sized 460 x
    // 350. Row 0 is the logo's square and row 7 is the credits area; the logo and credits
    // components take exactly those rows.
    Velmor::Cascade::About::Content<Editor> content(*editor, false);
    content.setSize(460, 350);
    const juce::Rectangle<int> atOne[] = { { 49, 34, 131, 131 }, { 206, 24, 230, 24 }, { 206, 64, 230, 41 },
                                           { 206, 110, 230, 41 }, { 24, 302, 412, 24 }, { 24, 249, 412, 48 },
                                           { 24, 175, 412, 16 },  { 24, 201, 412, 38 } };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(content.rows[static_cast<size_t>(i)], atOne[i]) << "R" << i;
    EXPECT_EQ(content.logoAnimation.getBounds(), atOne[0]);
    EXPECT_EQ(content.credits.getBounds(), atOne[7]);

    // At scale 2 every size doubles: 920 x 700, a logo square of 302 - 40 = 262.
    editor->setSize(1300, 1060);
    // An editor of 1300 x 1060 is twice 650 x 530, and content is sized by processor.uiScale. Some
    // rows are not exact doubles (413 and 459 rather than 412 and 460), so the layout is computed
    // at the new size rather than doubled after rounding.
    Velmor::Cascade::About::Content<Editor> big(*editor, false);
    big.setSize(static_cast<int>(460 * processor.uiScale), static_cast<int>(350 * processor.uiScale));
    EXPECT_EQ(big.getWidth(), 920);
    EXPECT_EQ(big.getHeight(), 700);
    const juce::Rectangle<int> atTwo[] = { { 99, 68, 262, 262 },  { 413, 48, 459, 48 }, { 413, 128, 459, 82 },
                                           { 413, 220, 459, 82 }, { 48, 604, 824, 48 }, { 48, 498, 824, 96 },
                                           { 48, 350, 824, 32 },  { 48, 402, 824, 76 } };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(big.rows[static_cast<size_t>(i)], atTwo[i]) << "R" << i;
    // The credits font follows row 6's height (16 becomes 32). totalHeight is one font height per
    // credits line.
    EXPECT_FLOAT_EQ(big.credits.font.getHeight(), 32.0f);
    EXPECT_EQ(big.credits.totalHeight, 32 * Velmor::Text::credits.size());
}

TEST_F(AboutBox, LogoAndCreditsAnimate)
{
    REQUIRE_TEST_HOME(folders);
    open();
    Velmor::Cascade::About::Content<Editor> content(*editor, false);
    content.setSize(460, 350);
    auto& logo = content.logoAnimation;
    // With the timer stopped, only the explicit calls below move the animation. It starts on frame
    // 1 with direction 0 (forward).
    logo.stopTimer();
    EXPECT_EQ(logo.numFrames, 37);
    EXPECT_EQ(logo.frame, 1);

    int ticks = 0;
    // The loop ends on the tick that flips direction, which happens on reaching frame 36.
    while (logo.direction == 0)
    {
        logo.timerCallback();
        ++ticks;
    }
    EXPECT_EQ(ticks, 35) << "frames 2 to 36, about 1.5 s at 24 Hz";
    EXPECT_EQ(logo.frame, 36);
    // At 24 Hz, nine seconds is 216 ticks. After 215 of them the frame is still 36, and the 216th
    // both ends the hold and steps back.
    for (int i = 0; i < 215; ++i)
        logo.timerCallback();
    EXPECT_EQ(logo.frame, 36) << "held for 9 s";
    ticks = 0;
    // Going back, frames 35 to 1 take 35 ticks, and direction changes once frame 1 is reached.
    while (logo.direction == 1)
    {
        logo.timerCallback();
        ++ticks;
    }
    EXPECT_EQ(ticks, 35) << "one step back on the tick that ends the hold, then one per tick";
    EXPECT_EQ(logo.frame, 1) << "frame 0 is never shown";

    // Credits: 144 units up in 12 s, then from the bottom edge once the last line has left.
    auto& credits = content.credits;
    credits.stopTimer();
    // The offset drops by one unit per tick, so twelve seconds is 144 ticks.
    for (int i = 0; i < 144; ++i)
        credits.timerCallback();
    EXPECT_EQ(credits.offset, -144);
    // Once the offset reaches -totalHeight, the last line has left the top. The next tick moves
    // the credits to the component's height, just below the bottom edge.
    while (credits.offset > -credits.totalHeight)
        credits.timerCallback();
    credits.timerCallback();
    EXPECT_EQ(credits.offset, credits.getHeight());

    // The logo opens the maker's site.
    juce::String opened;
    // The hook stands in for the browser. It records the address and returns true, reporting
    // success.
    logo.openUrl = [&](const juce::URL& u) { opened = u.toString(false); return true; };
    // This is a synthetic left-button press at the logo's origin, with the logo as both source and
    // target.
    logo.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    &logo, &logo, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ(opened, Velmor::URL::website);
}

TEST_F(AboutBox, WithoutABrowserTheLogoGivesTheAddress)
{
    REQUIRE_TEST_HOME(folders);
    open();
    Velmor::Cascade::About::Content<Editor> content(*editor, false);
    content.setSize(460, 350);
    juce::StringArray told;
    // cannotOpen receives what was asked for, its address and the reason, and the test joins them
    // with " | ".
    content.cannotOpen = [&](const juce::String& what, const juce::String& location, const juce::String& reason) {
        told.add(what + " | " + location + " | " + reason);
    };

    FakeDesktop desktop(folders.scratch.getChildFile("bin"), std::nullopt);
    // FakeDesktop is given a bin folder under scratch and std::nullopt. Under it, the logo's press
    // must end in the cannotOpen report rather than in openUrl succeeding.
    auto& logo = content.logoAnimation;
    logo.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    &logo, &logo, juce::Time(), {}, juce::Time(), 1, false));
    // The report names the site and its full address, so the user can still reach it without a
    // browser.
    EXPECT_EQ(told, juce::StringArray { "The Velmor web site | " + Velmor::URL::website + " | xdg-open is not installed" });
}
