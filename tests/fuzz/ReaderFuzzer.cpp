// libFuzzer target for the document readers alone: the byte checks in front of the XML parser
// (blob framing, size, UTF-8, structure), the parser, and the decoding of a parsed document into
// the program slots (host state, current-program state, preset), on a processor that is never
// prepared, so that no input costs a recalculation. Many inputs per second reach the readers'
// corners; the model must stay whole after each one. The full path, with the state round trip,
// is DocumentFuzzer.cpp's.

#include "FuzzModel.h"

namespace
{
using namespace BasaltFuzz;

Processor* processor = nullptr;

void decode(Processor& p, juce::XmlElement* document)
{
    if (document == nullptr)
        return;
    p.readPreset(document, false);
    checkModel(p);
    p.readCurrentProgram(document);
    checkModel(p);
    p.readPreset(document, true);
    checkModel(p);
    p.comparePreset(document);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    processor = new Processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > Processor::maxDocumentBytes + 64)
        return -1; // beyond what any reader accepts

    auto& p = *processor;
    p.initDefaultPreset();

    // As a host's state blob, as the text inside a well-framed blob, and as a preset file's text.
    auto blob = Processor::readStateBlob(data, static_cast<int>(size));
    decode(p, blob.get());
    const auto framed = framedAsState(data, size);
    auto framedDocument = Processor::readStateBlob(framed.getData(), static_cast<int>(framed.getSize()));
    decode(p, framedDocument.get());
    auto text = Processor::parseDocumentText(data, size);
    decode(p, text.get());
    return 0;
}
