// Renders the editor into PNG files at the preset menu's window sizes, without a display:
//   basalt-render-editor <output folder> [width...]
// Writes editor-<width>x<height>.png for each size (default: 460, 650, 919 and 1300 wide).

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: basalt-render-editor <output folder> [width...]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    out.createDirectory();

    std::vector<int> widths;
    for (int i = 2; i < argc; ++i)
        widths.push_back(juce::String(argv[i]).getIntValue());
    if (widths.empty())
        widths = { 460, 650, 919, 1300 };

    bool ok = true;
    BasaltPowerAmpAudioProcessor processor;
    for (const int width : widths)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        editor->setSize(width, juce::roundToInt(width * 530.0 / 650.0));
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);

        const auto file = out.getChildFile("editor-" + juce::String(editor->getWidth()) + "x"
                                           + juce::String(editor->getHeight()) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat png;
        const bool written = stream.openedOk() && png.writeImageToStream(image, stream);
        ok = ok && written;
        std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
    }
    return ok ? 0 : 1;
}
