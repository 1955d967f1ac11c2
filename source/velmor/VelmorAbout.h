#pragma once

#include "velmor/VelmorAnimation.h"
#include "velmor/VelmorColours.h"
#include "velmor/VelmorCore.h"
#include "velmor/VelmorDesktop.h"
#include "velmor/VelmorFonts.h"
#include "velmor/VelmorMessageBox.h"
#include "velmor/VelmorLogoStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace Velmor::Cascade::About
{
// The about box's window: no title bar, closes on Escape, when it loses the keyboard focus, on a
// click outside it, or when asked to close.
class DialogWindow : public juce::DialogWindow
{
public:
    DialogWindow(const juce::String& title, juce::Colour background, bool escapeKeyCloses, bool addToDesktop,
                 float windowScale);

    // The content draws its own frame; the window adds no border around it.
    juce::BorderSize<int> getBorderThickness() override { return {}; }

    void focusLost(FocusChangeType) override;
    void closeButtonPressed() override;
    // A click on another window of the application while the box is modal.
    void inputAttemptWhenModal() override;
};

// Dismisses the currently modal component (the about box while it is shown).
void dismissModal();

// The about box's content: the animated logo, the product name, the version, the scrolling
// credits and the notices, laid out for the editor's UI scale.
template <class Editor>
class Content : public juce::Component
{
public:
    Content(Editor& e, bool fftCredit)
        : editor(&e),
          lastScale(e.processor.uiScale),
          logoAnimation(juce::ImageCache::getFromMemory(Velmor::Animation::Logo::png, Velmor::Animation::Logo::pngSize),
                        Velmor::Animation::Logo::height),
          credits(Velmor::Text::credits),
          showFftCredit(fftCredit)
    {
        logoAnimation.setURL(Velmor::URL::website);
        // The site in the desktop's browser; when that fails the user is given the address. The box
        // closes as the browser takes the focus, so a late failure holds copies only.
        logoAnimation.openUrl = [this](const juce::URL& url) {
            const auto address = url.toString(false);
            return Velmor::Desktop::open(address, [tell = cannotOpen, address](const juce::String& reason) {
                if (tell)
                    tell("The " + Velmor::companyName + " web site", address, reason);
            });
        };
        addAndMakeVisible(logoAnimation);
        credits.setFont(Velmor::Fonts::make(Velmor::Fonts::OpenSansRegular(), 16.0f));
        addAndMakeVisible(credits);
        sizes = baseSizes;
    }

    // The editor's scale at the moment; the last one known once the editor has gone.
    float scale()
    {
        if (editor != nullptr)
            lastScale = editor->processor.uiScale;
        return lastScale;
    }

    void resized() override
    {
        const auto s = scale();
        for (size_t i = 0; i < baseSizes.size(); ++i)
            sizes[i] = baseSizes[i] * s;

        const auto margin = size(4);
        const auto x0 = margin;
        const auto y0 = margin;
        const auto innerWidth = juce::jmax(0, getWidth() - 2 * margin);
        const auto innerHeight = juce::jmax(0, getHeight() - 2 * margin);

        const auto leftWidth = juce::jmin(innerWidth, static_cast<int>(innerWidth * 0.444));
        const auto upperHeight = innerHeight / 2;

        const auto logoSide = juce::jmax(upperHeight - 2 * size(5), 0);
        rows[0] = { x0 + (leftWidth - logoSide) / 2, y0 + (upperHeight - logoSide) / 2, logoSide, logoSide };

        // The right column of the upper half: name, version, an empty row.
        const auto x = x0 + leftWidth;
        const auto rightWidth = innerWidth - leftWidth;
        const auto upperBottom = y0 + upperHeight;
        const auto rest = [upperBottom](int y) { return juce::jmax(0, upperBottom - y); };
        const auto fieldHeight = size(7) + size(9) + size(10);

        rows[1] = { x, y0, rightWidth, juce::jmin(upperHeight, size(6)) };
        auto y = juce::jmin(upperBottom, rows[1].getBottom() + size(7));
        rows[2] = { x, y, rightWidth, juce::jmin(rest(y), fieldHeight) };
        y = juce::jmin(upperBottom, rows[2].getBottom() + size(9));
        rows[3] = { x, y, rightWidth, juce::jmin(rest(y), fieldHeight) };

        // The lower half, full inner width: notices at the bottom, the wrapper lines above them,
        // the developer line at the top and the credits between.
        auto lower = juce::Rectangle<int>(x0, upperBottom, innerWidth, innerHeight - upperHeight);
        rows[4] = lower.removeFromBottom(juce::jmin(lower.getHeight(), 2 * size(8)));
        lower.removeFromBottom(juce::jmin(lower.getHeight(), size(9)));
        const auto m = lower.getHeight();
        rows[5] = lower.removeFromBottom(juce::jmin(m, 4 * size(8)));
        rows[6] = lower.removeFromTop(juce::jmin(m - rows[5].getHeight(), size(7)));
        rows[7] = { x0, rows[6].getBottom() + size(3), innerWidth,
                    juce::jmax(m - rows[5].getHeight() - rows[6].getHeight() - 2 * size(3), 0) };

        logoAnimation.setBounds(rows[0]);
        credits.setBounds(rows[7]);
        credits.setScale(s);
    }

    void paint(juce::Graphics& g) override
    {
        const auto gray = Velmor::Colours::graniteGray;

        g.setColour(Velmor::Colours::fuego);
        g.drawRect(getLocalBounds().toFloat().reduced(sizes[3]), sizes[1]);

        g.setFont(Velmor::Fonts::make(Velmor::Fonts::OpenSansBold(), sizes[6]));
        g.drawFittedText(Velmor::productName.toUpperCase(), rows[1], juce::Justification::centred, 1, 1.0f);

        createForm(g, rows[2], "Version :", Velmor::versionString);

        juce::StringArray wrappers { Velmor::Text::wrapperCompany[1], Velmor::Text::wrapperCompany[3],
                                     Velmor::Text::wrapperCompany[6] };
        if (showFftCredit)
            wrappers.add(Velmor::Text::fftCredit);
        g.setFont(Velmor::Fonts::make(Velmor::Fonts::OpenSansRegular(), sizes[8]));
        g.setColour(gray.brighter(0.2f));
        auto area = rows[5];
        for (const auto& line : wrappers)
            g.drawText(line, area.removeFromTop(juce::jmin(area.getHeight(), size(8))), juce::Justification::centred,
                       true);

        g.setColour(gray.darker(0.4f));
        area = rows[4];
        for (const auto& line : Velmor::Text::legalNotices)
            g.drawText(line, area.removeFromTop(juce::jmin(area.getHeight(), size(8))), juce::Justification::centred,
                       true);

        g.setFont(Velmor::Fonts::make(Velmor::Fonts::OpenSansRegular(), sizes[7]));
        g.setColour(gray);
        g.drawText(Velmor::dev, rows[6], juce::Justification::centred, true);
    }

    // A label over a value in a faint rounded box.
    void createForm(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, const juce::String& value)
    {
        g.setFont(Velmor::Fonts::make(Velmor::Fonts::OpenSansRegular(), sizes[7]));
        g.setColour(Velmor::Colours::graniteGray);
        g.drawText(label, area.removeFromTop(juce::jmin(area.getHeight(), size(7))), juce::Justification::centredLeft,
                   true);
        area.removeFromTop(juce::jmin(area.getHeight(), size(9)));

        const auto box = area.removeFromTop(juce::jmin(area.getHeight(), size(10)));
        g.setColour(Velmor::Colours::graniteGray.withAlpha(0.15f));
        g.fillRoundedRectangle(box.toFloat(), sizes[11]);
        g.setFont(Velmor::Fonts::make(Velmor::Fonts::OpenSansSemiBold(), sizes[7]));
        g.setColour(juce::Colours::white);
        g.drawText(value, box, juce::Justification::centred, true);
    }

    void mouseDown(const juce::MouseEvent&) override { dismissModal(); }

    // A size of the list at the current scale, truncated where it sizes a rectangle.
    int size(size_t index) const { return static_cast<int>(sizes[index]); }

    // Tells the user what could not be opened, why, and the address to go to by hand (tests
    // replace it).
    std::function<void(const juce::String& what, const juce::String& location, const juce::String& reason)>
        cannotOpen = [](const juce::String& what, const juce::String& location, const juce::String& reason) {
            Velmor::MessageBox::cannotOpen(what, location, reason, nullptr);
        };

    juce::Component::SafePointer<Editor> editor;
    float lastScale;
    std::array<juce::Rectangle<int>, 8> rows;
    Velmor::Animation::Strip logoAnimation;
    Velmor::Animation::ScrollingString credits;
    // Editor units at scale 1: (unused), frame line, (unused), frame inset, margin, logo padding,
    // name height, text height, small text height, spacer, value field height, field corner.
    const std::vector<float> baseSizes { 3.1415927f, 4.0f, 2.0f, 10.0f, 24.0f, 10.0f,
                                         24.0f,      16.0f, 12.0f, 5.0f, 20.0f, 1.5f };
    std::vector<float> sizes;
    bool showFftCredit;
};

// Opens the about box over the editor: 460 x 350 times the editor's UI scale, modal, always on
// top, deleted when dismissed.
template <class Editor>
class Box
{
public:
    Box(Editor& editor, bool showFftCredit)
    {
        auto content = std::make_unique<Content<Editor>>(editor, showFftCredit);
        const auto s = editor.processor.uiScale;
        content->setSize(static_cast<int>(static_cast<float>(Velmor::Size::aboutBox.width) * s),
                         static_cast<int>(static_cast<float>(Velmor::Size::aboutBox.height) * s));

        auto* w = new DialogWindow({}, juce::Colours::black, true, true,
                                   juce::Component::getApproximateScaleFactorForComponent(&editor));
        w->setUsingNativeTitleBar(false);
        w->setAlwaysOnTop(true);
        // No title bar at all, set before the window takes the content's size, so that the window
        // is exactly the content.
        w->setTitleBarHeight(0);
        w->setResizable(false, false);
        w->setContentOwned(content.release(), true);
        w->centreAroundComponent(&editor, w->getWidth(), w->getHeight());
        w->enterModalState(true, nullptr, true);
        window = w;
    }

    juce::Component::SafePointer<DialogWindow> window;
};
} // namespace Velmor::Cascade::About
