/*
 * Stores the per-user editor size and a preset-copy flag as a small XML file. location() builds
 * its path, read() fills a caller's Values from it, document() builds the XML tree, and write()
 * saves that tree over the file. read() and document() use the same element and attribute names,
 * so a file written by write() reads back to the same values. When the file cannot be used, read()
 * keeps whatever size the caller already had.
 */
#include "velmor/VelmorSettingsFile.h"

namespace Velmor::SettingsFile
{
juce::File location()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Velmor")
        .getChildFile("Settings")
        .getChildFile("BasaltPowerAmp.setting");
}

void read(const juce::File& file, Values& values)
{
    // The flag is cleared before any early return, so every failed read reports "not copied" while
    // the size fields stay untouched.
    values.v100Copied = false;

    if (! file.existsAsFile())
        return;

    // The file comes from outside the program: the XML reader overruns its buffer on invalid
    // UTF-8, so anything that is not valid UTF-8 counts as unparsable.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData(bytes) || bytes.getSize() == 0)
        return;

    const auto* text = static_cast<const char*>(bytes.getData());
    // The check covers exactly the loaded byte count, so the buffer needs no terminating zero.
    if (! juce::CharPointer_UTF8::isValidString(text, static_cast<int>(bytes.getSize())))
        return;

    const auto root = juce::XmlDocument::parse(juce::String::fromUTF8(text, static_cast<int>(bytes.getSize())));
    if (root == nullptr)
        return;

    // The root element's name is not checked.
    if (const auto* plugin = root->getChildByName("PluginProperties"))
    {
        values.defaultWidth = plugin->getIntAttribute("defaultWidth", 650);
        values.defaultHeight = plugin->getIntAttribute("defaultHeight", 530);
    }

    if (const auto* presets = root->getChildByName("PresetProperties"))
        values.v100Copied = presets->getBoolAttribute("v100Copied", false);
}

std::unique_ptr<juce::XmlElement> document(const Values& values)
{
    auto root = std::make_unique<juce::XmlElement>("velmorPluginProperty");

    auto* plugin = root->createNewChildElement("PluginProperties");
    plugin->setAttribute("defaultWidth", values.defaultWidth);
    plugin->setAttribute("defaultHeight", values.defaultHeight);

    auto* presets = root->createNewChildElement("PresetProperties");
    // Written as literal "true"/"false", which getBoolAttribute in read() turns back into the same
    // flag.
    presets->setAttribute("v100Copied", values.v100Copied ? "true" : "false");

    return root;
}

void write(const juce::File& file, const Values& values)
{
    // File::create also makes the missing parent folders. Both results are discarded, so a failed
    // create or write leaves whatever file was there before.
    if (! file.existsAsFile())
        (void) file.create();

    (void) document(values)->writeTo(file, {});
}
} // namespace Velmor::SettingsFile
