#include "velmor/VelmorPresetList.h"

#include <filesystem>
#include <set>
#include <string>

namespace Velmor::List
{
namespace
{
// What the list shows for an entry: a folder's whole name, a preset's name without its extension.
// Comparing whole file names would put "Power Amp Only Cranked.vbpap" before "Power Amp Only.vbpap",
// because the blank sorts before the dot of the extension.
juce::String shownName(const juce::File& f)
{
    return f.isDirectory() ? f.getFileName() : f.getFileNameWithoutExtension();
}
} // namespace

int FileSorter::compareElements(const juce::File& a, const juce::File& b)
{
    const auto byName = shownName(a).compareNatural(shownName(b), false);
    if (byName != 0)
        return byName;
    // Same shown name (another extension or case): a stable order all the same.
    return a.getFileName().compareNatural(b.getFileName(), false);
}

namespace
{
// Deep enough for any folder tree a person makes; shallow enough that a tree made by a program
// cannot exhaust the stack.
constexpr int maxFolderDepth = 16;

// The folder with every link resolved, to recognise a folder already on the way down.
std::string canonicalPath(const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical(folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName().toStdString() : path.string();
}

juce::Array<juce::File> sortedChildren(const juce::File& folder, int whatToLookFor, const juce::String& wildcard)
{
    auto children = folder.findChildFiles(whatToLookFor | juce::File::ignoreHiddenFiles, false, wildcard,
                                          juce::File::FollowSymlinks::yes);
    FileSorter sorter;
    children.sort(sorter);
    return children;
}

void fillMenu(juce::PopupMenu& menu, const juce::File& folder, int& counter, const juce::String& wildcard,
              juce::Array<juce::File>& files, std::set<std::string>& path, int depth)
{
    for (const auto& subfolder : sortedChildren(folder, juce::File::findDirectories, "*"))
    {
        juce::PopupMenu submenu;
        const auto key = canonicalPath(subfolder);
        if (depth < maxFolderDepth && path.insert(key).second)
        {
            fillMenu(submenu, subfolder, counter, wildcard, files, path, depth + 1);
            path.erase(key);
        }
        menu.addSubMenu(subfolder.getFileName(), submenu, true);
    }

    for (const auto& file : sortedChildren(folder, juce::File::findFiles, wildcard))
    {
        ++counter;
        menu.addItem(counter, file.getFileNameWithoutExtension(), true, false);
        files.add(file);
    }
}
} // namespace

juce::PopupMenu createNewSubMenu(juce::PopupMenu& root, const juce::File& folder, int& counter,
                                 const juce::String& wildcard, juce::Array<juce::File>& files)
{
    std::set<std::string> path { canonicalPath(folder) };
    fillMenu(root, folder, counter, wildcard, files, path, 0);
    return root;
}
} // namespace Velmor::List
