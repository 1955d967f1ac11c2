#pragma once

#include "velmor/VelmorButton.h"
#include "velmor/VelmorCore.h"
#include "velmor/VelmorDesktop.h"
#include "velmor/VelmorLookAndFeel.h"
#include "velmor/VelmorMessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>
#include <map>

namespace Velmor::Cascade::Menu
{
// The preset file menu's entries: action ID to item text.
class Actions
{
public:
    enum ID
    {
        savePreset = 1,
        savePresetAs = 2,
        goToPresetFolder = 3,
        resizeSmall = 4,
        resizeMedium = 5,
        resizeLarge = 6,
        resizeXLarge = 7,
        setCurrentAsDefault = 8,
        userManual = 9,
        visitWebsite = 10,
        userInterfaceSize = 13
    };

    Actions()
        : texts { { savePreset, "Save Preset" },
                  { savePresetAs, "Save Preset As..." },
                  { goToPresetFolder, "Go to Preset Folder..." },
                  { resizeSmall, "Resize to Small" },
                  { resizeMedium, "Resize to Medium" },
                  { resizeLarge, "Resize to Large" },
                  { resizeXLarge, "Resize to X-Large" },
                  { setCurrentAsDefault, "Set current as default" },
                  { userManual, "User Manual" },
                  { visitWebsite, "Visit Velmor" },
                  { userInterfaceSize, "User Interface Size" } }
    {
    }

    juce::String operator[](int id) const
    {
        const auto it = texts.find(id);
        return it != texts.end() ? it->second : juce::String();
    }

    std::map<int, juce::String> texts;
};

// The menu button at the left of the preset list. Its pop-up saves the current sound to the
// current preset file or to a new one, opens the preset folder, the user manual and the maker's
// site, resizes the editor to its four fixed sizes and stores the current size as the default.
//
// Preset files are user data and a preset name may come from a host project written elsewhere:
// "Save Preset" writes only to a preset document of this plug-in (a ".vbpap" file holding a
// "velmorPatch" root) or to a new file inside the product preset folder, and otherwise falls back
// to "Save Preset As...". Writes go to a temporary file that replaces the target only when it is
// complete, so a failed write leaves the previous file as it was.
template <class Processor, class Editor>
class Preset : public juce::Component
{
public:
    Preset(Processor& p, Editor& e, int width, int height)
        : processor(p), editor(e), baseWidth(width), baseHeight(height)
    {
        addAndMakeVisible(menuButton);
        menuButton.onClick = [this] { buildMenu(); };
    }

    ~Preset() override
    {
        fileChooser.reset();
        // A pop-up of this menu that is still open lets go of the look it draws with.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            if (&modal->getLookAndFeel() == &lookAndFeel)
            {
                modal->setLookAndFeel(nullptr);
                modal->exitModalState(0);
            }
    }

    void paint(juce::Graphics&) override {}

    void resized() override { menuButton.setBounds(getLocalBounds()); }

    // The pop-up as it is shown: saving, the folder, the manual, the site, and the sizes.
    juce::PopupMenu createMenu()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel(&lookAndFeel);
        const auto add = [this](juce::PopupMenu& m, int id) { m.addItem(id, actions[id], true, false); };

        add(menu, Actions::savePreset);
        add(menu, Actions::savePresetAs);
        menu.addSeparator();
        add(menu, Actions::goToPresetFolder);
        menu.addSeparator();
        add(menu, Actions::userManual);
        menu.addSeparator();
        add(menu, Actions::visitWebsite);
        menu.addSeparator();

        juce::PopupMenu sizes;
        add(sizes, Actions::resizeSmall);
        add(sizes, Actions::resizeMedium);
        add(sizes, Actions::resizeLarge);
        add(sizes, Actions::resizeXLarge);
        sizes.addSeparator();
        add(sizes, Actions::setCurrentAsDefault);
        menu.addSubMenu(actions[Actions::userInterfaceSize], sizes, true);
        menu.addSeparator();
        return menu;
    }

    void buildMenu()
    {
        juce::Component::SafePointer<Preset> safe(this);
        createMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&menuButton), [safe](int result) {
            if (safe != nullptr)
                safe->fileMenuResult(result);
        });
    }

    void fileMenuResult(int result)
    {
        switch (result)
        {
            case Actions::savePreset: savePreset(); break;
            case Actions::savePresetAs: savePresetAs(); break;
            case Actions::goToPresetFolder: openFile(presetFolder()); break;
            case Actions::resizeSmall:
                editor.setSize(juce::roundToInt(baseWidth * 0.7071), juce::roundToInt(baseHeight * 0.7071));
                break;
            case Actions::resizeMedium: editor.setSize(baseWidth, baseHeight); break;
            case Actions::resizeLarge:
                editor.setSize(juce::roundToInt(baseWidth * 1.4142), juce::roundToInt(baseHeight * 1.4142));
                break;
            case Actions::resizeXLarge: editor.setSize(baseWidth * 2, baseHeight * 2); break;
            case Actions::setCurrentAsDefault:
                // The editor's own size: the window around it (a host's frame, the Standalone's
                // title and notice bars) is not part of the size a new editor opens at.
                editor.defaultWidth = editor.getWidth();
                editor.defaultHeight = editor.getHeight();
                editor.writeInternalSetting();
                break;
            case Actions::userManual:
                if (manualFile.existsAsFile())
                    openFile(manualFile);
                else
                    Velmor::MessageBox::manualNotFound(this);
                break;
            case Actions::visitWebsite: openUrl(juce::URL(Velmor::URL::website)); break;
            default: break;
        }
    }

    // "Save Preset": asks, then rewrites the current preset file. A name that designates no preset
    // document of this plug-in goes to "Save Preset As..." instead.
    void savePreset()
    {
        const auto target = saveTarget(currentPresetName());
        if (target == juce::File())
        {
            savePresetAs();
            return;
        }

        juce::Component::SafePointer<Preset> safe(this);
        Velmor::MessageBox::askReplacePreset(target.getFileNameWithoutExtension(), this, [safe](int answer) {
            if (safe != nullptr && answer == 0)
                safe->replaceCurrentPreset();
        });
    }

    // The answer YES: the current preset name is read again, as it may have changed meanwhile.
    void replaceCurrentPreset()
    {
        const auto target = saveTarget(currentPresetName());
        if (target == juce::File())
            savePresetAs();
        else
            writeTo(target.getFullPathName());
    }

    // "Save Preset As...": a save dialog opening in the preset folder.
    void savePresetAs()
    {
        editor.createPresetFolder();
        fileChooser = std::make_unique<juce::FileChooser>("Save", presetFolder(), "*." + processor.presetExtension,
                                                          true, false, nullptr);
        juce::Component::SafePointer<Preset> safe(this);
        fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                 [safe](const juce::FileChooser& chooser) {
                                     if (safe != nullptr)
                                         safe->saveAsChosen(chooser.getResult());
                                 });

        // Where the platform has no native save dialog, the framework opens its own, modal at once:
        // centred on the editor and in its look, like the message boxes.
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent()))
            Velmor::MessageBox::placeDialog(*dialog, this);
    }

    // The file the save dialog returned. The preset extension is added when the name lacks it, so
    // that the preset shows in the list; an existing preset is replaced only after asking, and a
    // file that is not a preset of this plug-in is never replaced.
    void saveAsChosen(const juce::File& chosen)
    {
        if (chosen.getFileName().isEmpty())
            return;

        auto target = chosen;
        if (target.getFileExtension() != "." + processor.presetExtension)
            target = target.getSiblingFile(target.getFileName() + "." + processor.presetExtension);

        if (! target.exists())
        {
            writeTo(target.getFullPathName());
            return;
        }

        if (! isOwnPresetDocument(target))
        {
            Velmor::MessageBox::showAlert(Velmor::productName,
                                          target.getFileName() + " is not a " + Velmor::productName
                                              + " preset and was not replaced.",
                                          this, {}, juce::MessageBoxIconType::WarningIcon);
            return;
        }

        juce::Component::SafePointer<Preset> safe(this);
        const auto path = target.getFullPathName();
        Velmor::MessageBox::askReplacePreset(target.getFileNameWithoutExtension(), this, [safe, path](int answer) {
            if (safe != nullptr && answer == 0)
                safe->writeTo(path);
        });
    }

    // Writes the current sound as a preset file at `path` and makes it the current preset. Returns
    // false, and says so, when the file could not be written; the previous file is then intact and
    // the current preset stays what it was.
    bool writeTo(const juce::String& path)
    {
        const auto file = presetFolder().getChildFile(path); // an absolute path is taken as it is

        if (! writePresetDocument(file))
        {
            Velmor::MessageBox::showAlert(Velmor::productName, file.getFileName() + " could not be saved.", this, {},
                                          juce::MessageBoxIconType::WarningIcon);
            return false;
        }

        processor.setCurrentPresetName(file.getFullPathName());
        processor.compareNeeded = true;

        if (editor.topPanel != nullptr)
        {
            editor.topPanel->presetList.populateList();
            editor.topPanel->presetList.setSelectedPreset(file.getFullPathName());
        }
        return true;
    }

    // The current sound as a preset document at `file`, written completely to a temporary file
    // next to it that then replaces it; false if that failed (the previous file is intact).
    //
    // The framework's stream does not report a short write (a full disk, a file size limit), so
    // what reached the disk is read back and compared before it may replace the target.
    bool writePresetDocument(const juce::File& file)
    {
        if (! file.getParentDirectory().createDirectory())
            return false;

        const auto text = processor.writePreset(true).toString();
        const auto bytes = text.toRawUTF8();
        const auto numBytes = text.getNumBytesAsUTF8();

        const juce::TemporaryFile temporary(file);
        {
            juce::FileOutputStream out(temporary.getFile());
            if (! out.openedOk() || ! out.write(bytes, numBytes))
                return false;
            out.flush();
            if (out.getStatus().failed())
                return false;
        }

        juce::MemoryBlock written;
        if (! temporary.getFile().loadFileAsData(written) || written.getSize() != numBytes
            || std::memcmp(written.getData(), bytes, numBytes) != 0)
            return false;

        return temporary.overwriteTargetFileWithTemporary();
    }

    // Where "Save Preset" may write for a preset name, or no file when it must not:
    // - a relative name resolves inside the preset folder and must stay inside it;
    // - the file must carry the preset extension;
    // - an existing file must be a preset document of this plug-in;
    // - a file that does not exist yet is made only inside the preset folder.
    juce::File saveTarget(const juce::String& presetName) const
    {
        if (presetName.trim().isEmpty())
            return {};

        const auto folder = presetFolder();
        const auto file = folder.getChildFile(presetName);
        const bool inside = file.isAChildOf(folder);

        if (! juce::File::isAbsolutePath(presetName) && ! inside)
            return {};
        if (file.getFileExtension() != "." + processor.presetExtension)
            return {};
        if (file.exists())
            return isOwnPresetDocument(file) ? file : juce::File();
        return inside ? file : juce::File();
    }

    static bool isOwnPresetDocument(const juce::File& file)
    {
        if (! file.existsAsFile())
            return false;
        const auto document = Processor::readDocumentFile(file);
        return document != nullptr && document->hasTagName("velmorPatch");
    }

    juce::String currentPresetName() { return processor.getCurrentPresetName(); }

    static juce::File presetFolder() { return Velmor::Directory::userPresets.getChildFile(Velmor::projectName); }

    Processor& processor;
    Editor& editor;
    int baseWidth;
    int baseHeight;
    Velmor::Cascade::Menu::LookAndFeel lookAndFeel;
    Actions actions;
    Velmor::Button::Hamburger menuButton;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // The user manual, and how a folder, a document or a web address is opened: with the desktop's
    // default application. Each returns false when that failed at once; every failure, at once or
    // when the desktop reports it a moment later, is told through cannotOpen. Tests replace these.
    juce::File manualFile = Velmor::Directory::manual();
    std::function<bool(const juce::File&)> openFile = [this](const juce::File& f) {
        return openWithDesktop(f == manualFile ? "The user manual" : "The preset folder", f.getFullPathName());
    };
    std::function<bool(const juce::URL&)> openUrl = [this](const juce::URL& u) {
        return openWithDesktop("The " + Velmor::companyName + " web site", u.toString(false));
    };
    // Tells the user what could not be opened, why, and the path or address to go to by hand.
    std::function<void(const juce::String& what, const juce::String& location, const juce::String& reason)>
        cannotOpen = [](const juce::String& what, const juce::String& location, const juce::String& reason) {
            Velmor::MessageBox::cannotOpen(what, location, reason, nullptr);
        };

    // A late failure may arrive after this menu has gone: the callback holds copies only.
    bool openWithDesktop(const juce::String& what, const juce::String& location)
    {
        return Velmor::Desktop::open(location, [tell = cannotOpen, what, location](const juce::String& reason) {
            if (tell)
                tell(what, location, reason);
        });
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Preset)
};
} // namespace Velmor::Cascade::Menu
