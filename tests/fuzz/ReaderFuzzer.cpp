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
unsigned inputs = 0;
bool modelTouched = true;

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

    // Back to the factory model after an input that reached the model; most inputs never do.
    auto& p = *processor;
    if (modelTouched)
        p.initDefaultPreset();
    modelTouched = false;

    // The bytes as a host's state blob; when they are not one (the blob reader refuses them before
    // parsing), as a document's text: the text of a well-framed blob and that of a preset file are
    // the same to the parser. One parse per input keeps the rate high.
    auto document = Processor::readStateBlob(data, static_cast<int>(size));
    if (document == nullptr)
        document = Processor::parseDocumentText(data, size);
    modelTouched = document != nullptr;
    decode(p, document.get());

    // Attribute names become identifiers in the framework's global string pool, which never
    // shrinks by itself: random names would make every later lookup slower.
    if (++inputs % 4096 == 0)
        juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
