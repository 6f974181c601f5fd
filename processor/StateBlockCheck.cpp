/*
 * Screens a saved state block before any XML parsing. findProblem checks the block's four-byte
 * tag, its size and its length field, and requires plain ASCII text. It then scans the markup for
 * shapes the framework's XML reader mishandles, returning a reason or an empty string.
 * parametersSize reads the same header to tell where the parameter XML ends and the take begins.
 * withReadableExponent rewrites a number whose exponent the reader cannot parse.
 */
#include "processor/StateBlockCheck.h"

#include <cstring>

namespace
{
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the tags of the text: names, attributes, nesting. Returns a problem.
juce::String checkMarkup(const char* text, int length)
{
    // depth counts open elements. seenElement turns true at the first start tag, after which a
    // processing instruction is refused.
    int depth = 0;
    int i = 0;
    bool seenElement = false;
    const auto startsWith = [&](const char* token)
    {
        const auto n = (int)std::strlen(token);
        // Checks bounds before comparing, so a token near the end never reads past length.
        return i + n <= length && std::memcmp(text + i, token, (size_t)n) == 0;
    };
    const auto skipPast = [&](const char* token)
    {
        while (i < length && !startsWith(token))
            ++i;
        // When the token is missing, i ends past length and the outer loop stops.
        i += (int)std::strlen(token);
    };
    const auto readName = [&]() -> bool
    {
        // An empty name or a bad first character fails.
        if (i >= length || !isNameStart(text[i]))
            return false;
        while (i < length && isNameChar(text[i]))
            ++i;
        return true;
    };

    while (i < length)
    {
        if (text[i] != '<')
        {
            // Text between tags is skipped one character at a time.
            ++i;
            continue;
        }
        if (startsWith("<?"))
        {
            // Only the declaration before the root: the framework's reader
            // loops forever on one inside an element that text follows.
            if (seenElement)
                return "it holds a processing instruction inside an element";
            skipPast("?>");
            continue;
        }
        if (startsWith("<!--"))
        {
            skipPast("-->");
            continue;
        }
        if (startsWith("<![CDATA["))
        {
            skipPast("]]>");
            continue;
        }
        // Any other "<!" form, such as a document type, is refused.
        if (startsWith("<!"))
            return "it holds a document type or entity declaration";
        if (startsWith("</"))
        {
            // Only the depth matters here: the closing tag's name is skipped unread.
            --depth;
            skipPast(">");
            continue;
        }

        ++i;
        seenElement = true;
        if (!readName())
            return "an element name is not a valid XML name";
        for (;;)
        {
            while (i < length && isSpace(text[i]))
                ++i;
            if (i >= length)
                return "an element is not closed";
            // A self-closing tag opens nothing, so depth is unchanged.
            if (startsWith("/>"))
            {
                i += 2;
                break;
            }
            if (text[i] == '>')
            {
                ++i;
                // Checked as each element opens: with maxNesting 16, the 17th open level is
                // refused.
                if (++depth > StateBlockCheck::maxNesting)
                    return "its elements nest deeper than " +
                           juce::String(StateBlockCheck::maxNesting) + " levels";
                break;
            }
            if (!readName())
                return "an attribute name is not a valid XML name";
            while (i < length && isSpace(text[i]))
                ++i;
            if (i >= length || text[i] != '=')
                return "an attribute has no value";
            ++i;
            while (i < length && isSpace(text[i]))
                ++i;
            if (i >= length || (text[i] != '"' && text[i] != '\''))
                return "an attribute value is not quoted";
            // Either quote kind may open a value, and only the same kind closes it, so "it's" may
            // sit inside double quotes.
            const char quote = text[i++];
            while (i < length && text[i] != quote)
                ++i;
            if (i >= length)
                return "an attribute value is not closed";
            ++i;
        }
    }
    return {};
}
} // namespace

juce::String StateBlockCheck::findProblem(const void* data, int sizeInBytes)
{
    // The header is the tag plus a four-byte length, so a block needs at least nine bytes to hold
    // any text.
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp(data, "VC2!", 4) != 0)
        return "it is not a state block";
    if (sizeInBytes > maxBlockSize)
        return "it is " + juce::String(sizeInBytes) + " bytes, more than " +
               juce::String(maxBlockSize);

    juce::uint32 length = 0;
    // memcpy reads the length without an aligned load. The field is stored little-endian, so only
    // big-endian hosts swap it.
    std::memcpy(&length, static_cast<const char*>(data) + 4, 4);
    length = juce::ByteOrder::swapIfBigEndian(length);
    // A length above the int range turns negative here and is refused with a zero one.
    const int textLength = static_cast<int>(length);
    if (textLength <= 0)
        return "its length field is empty";

    // The framework's reader trips its own assertions on some malformed text
    // (broken multi-byte characters, zero bytes); our text is plain ASCII.
    const auto* text = static_cast<const char*>(data) + 8;
    // A length field larger than the block is capped to the bytes actually present.
    int available = juce::jmin(sizeInBytes - 8, textLength);
    for (int i = 0; i < available; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        // A zero byte is allowed only as the last scanned byte, where it is the terminator.
        const bool terminator = c == 0 && i == available - 1;
        if (!terminator && (c > 0x7E || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')))
            return "its text is not plain ASCII";
    }
    // The terminator is excluded from the markup scan.
    if (available > 0 && text[available - 1] == 0)
        --available;
    return checkMarkup(text, available);
}

int StateBlockCheck::parametersSize(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp(data, "VC2!", 4) != 0)
        return sizeInBytes;
    juce::uint32 length = 0;
    std::memcpy(&length, static_cast<const char*>(data) + 4, 4);
    length = juce::ByteOrder::swapIfBigEndian(length);
    // The length leaves out the text's terminating zero.
    auto size = (juce::int64)length + 8;
    // With length 250 the size is 258. If byte 258 exists and is zero, it is counted, giving 259.
    if (size < sizeInBytes && static_cast<const char*>(data)[size] == 0)
        ++size;
    // Never more than the block holds.
    return size < sizeInBytes ? (int)size : sizeInBytes;
}

juce::String StateBlockCheck::withReadableExponent(const juce::String& text)
{
    const int e = text.indexOfAnyOf("eE");
    if (e < 0)
        return text;
    int at = e + 1;
    // The exponent's sign is noted before any sign character is skipped.
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    // Leading zeros are skipped, so "1e0000009" counts one digit.
    while (text[at] == '0')
        ++at;
    int digits = 0;
    while (juce::CharacterFunctions::isDigit(text[at + digits]))
        ++digits;
    // Six digits already reach far past any double.
    if (digits <= 6)
        return text;
    if (negative)
        return "0";
    // The sign comes from the mantissa: a leading '-' after any spaces gives "-inf".
    return text.trimStart().startsWithChar('-') ? "-inf" : "inf";
}
