#pragma once

#include <cstddef>

// The checks outside bytes (preset files a user downloaded, host state blobs, the renderer's
// --preset) pass before the framework's XML parser sees them. The parser trusts its input: it
// steps over a multi-byte sequence without looking at it, expands document-type entities without
// limit, and after some malformed references moves past the text's terminating null. Everything
// here is an allow-list over bytes: a text is handed to the parser only when every construct in
// it is one the parser reads to its end safely. Every document the product writes passes.
namespace DocumentGuard
{
// The deepest element nesting the parser can reach is bounded by the number of '<' that may open
// an element. A full state has about 190 elements; the bound keeps the parser's recursive descent
// far from the end of any thread's stack.
constexpr int maxElementOpenings = 1024;

// Strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8(const unsigned char* bytes, size_t numBytes);

// Every '&' starts a reference the parser reads to its closing ';': a name of identifier bytes
// ("amp", "lt", ...), "#" and 1 to 12 decimal digits, or "#x" and 1 to 8 hexadecimal digits
// (the parser's own limits), a numeric one naming a Unicode scalar value other than 0.
bool hasClosedReferences(const char* text, size_t numBytes);

// No document-type declaration, no processing instruction inside the root element, and at most
// maxElementOpenings '<' that may open an element.
bool hasParsableStructure(const char* text, size_t numBytes);

// All of the above: the text (without a byte-order mark) may be given to the parser.
bool isSafeToParse(const char* text, size_t numBytes);
} // namespace DocumentGuard
