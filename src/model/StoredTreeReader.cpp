/*
 * Turns a block of bytes into a value tree by recursive descent and gives up at the first thing
 * that does not fit. Both stream entry points gather their input in memory through readLimited,
 * which passes the block to readFromData, where one Parser reads it from depth 0. The parser's
 * methods share a cursor that only moves forward and report failure as false, which travels up to
 * readFromData and becomes an invalid tree. Nodes nest through readTree and array elements through
 * readVar and readVarBody, all counted against the same depth limit.
 */
#include "model/StoredTreeReader.h"

#include <cstring>
#include <limits>

namespace velmora::Lirado::Model
{
namespace
{
// The value kinds of the stored var format.
enum : juce::uint8
{
    kindInt = 1,
    kindTrue = 2,
    kindFalse = 3,
    kindDouble = 4,
    kindString = 5,
    kindInt64 = 6,
    kindArray = 7,
    kindBinary = 8,
    kindUndefined = 9
};

class Parser
{
public:
    Parser (const juce::uint8* start, size_t size, int depthLimit)
        : data (start), end (start + size), maximumDepth (depthLimit) {}

    // A node is its type name, a property count, that many name and value pairs, a child count,
    // then the children in this same form.
    bool readTree (juce::ValueTree& result, int depth)
    {
        // Bounds the recursion, and so the stack a deeply nested input can use. The root has depth
        // 0, so a limit of 64 admits 65 levels.
        if (depth > maximumDepth)
            return false;

        juce::String type;

        if (! readString (type) || type.isEmpty())
            return false;

        juce::ValueTree node { juce::Identifier (type) };

        int numProperties = 0;

        // Each property needs at least a name terminator and a size byte.
        if (! readCompressedInt (numProperties) || numProperties < 0 || static_cast<size_t> (numProperties) > remaining() / 2)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;

            // The value starts at its node's own depth, so arrays go on counting from there: an
            // array held by a node at depth 3 has its elements at depth 4.
            if (! readString (name) || name.isEmpty() || ! readVar (value, depth))
                return false;

            // A name that occurs twice keeps the later value, since setting a property replaces
            // it.
            node.setProperty (juce::Identifier (name), value, nullptr);
        }

        int numChildren = 0;

        // Each child needs at least a type, its terminator and two counts.
        if (! readCompressedInt (numChildren) || numChildren < 0 || static_cast<size_t> (numChildren) > remaining() / 4)
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;

            if (! readTree (child, depth + 1))
                return false;

            node.appendChild (child, nullptr);
        }

        // Assigned only once everything has been read, so a failed read leaves the caller's tree
        // as it was.
        result = node;
        return true;
    }

    bool isAtEnd() const noexcept { return data == end; }

private:
    size_t remaining() const noexcept { return static_cast<size_t> (end - data); }

    bool readByte (juce::uint8& byte)
    {
        if (data >= end)
            return false;

        byte = *data++;
        return true;
    }

    // A size byte (high bit: negative; low bits: count of little-endian bytes, at most 4).
    bool readCompressedInt (int& value)
    {
        juce::uint8 sizeByte = 0;

        if (! readByte (sizeByte))
            return false;

        // A size byte of 0 has no bytes after it and means zero. The bytes 02 2C 01 give 300, and
        // 82 2C 01 give -300.
        const auto numBytes = static_cast<size_t> (sizeByte & 0x7f);

        if (numBytes > 4 || numBytes > remaining())
            return false;

        juce::uint32 magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<juce::uint32> (data[i]) << (8 * i);

        data += numBytes;

        // Keeps the cast and the negation below within int. The lowest int, whose magnitude is
        // 0x80000000, is therefore refused in this form.
        if (magnitude > 0x7fffffffu)
            return false;

        value = static_cast<int> (magnitude);

        if ((sizeByte & 0x80) != 0)
            value = -value;

        return true;
    }

    // Text the writer made is always well-formed UTF-8. Anything else marks a damaged file, and string
    // operations would read past the end of a cut-off sequence.
    static bool isValidText (const juce::uint8* text, std::ptrdiff_t numBytes)
    {
        return numBytes <= std::numeric_limits<int>::max()
               && juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (text), static_cast<int> (numBytes));
    }

    // UTF-8 text up to a zero byte, which must be present.
    bool readString (juce::String& text)
    {
        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (data, 0, remaining()));

        if (terminator == nullptr || ! isValidText (data, terminator - data))
            return false;

        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (terminator - data));
        // Steps over the terminator too, so empty text succeeds and takes one byte; readTree is
        // what refuses empty names.
        data = terminator + 1;
        return true;
    }

    // Copies the bytes because the cursor may stand at an address not aligned for T, then swaps
    // them on big-endian machines.
    template <typename T>
    bool readLittleEndian (T& value)
    {
        if (remaining() < sizeof (T))
            return false;

        std::memcpy (&value, data, sizeof (T));
        value = juce::ByteOrder::swapIfBigEndian (value);
        data += sizeof (T);
        return true;
    }

    // A value is its size, then a kind byte and the kind's data. The bytes 01 05 01 2A 00 00 00
    // state five bytes, of kind 1, holding the int 42. A size of 0 is a void var with no kind
    // byte.
    bool readVar (juce::var& value, int depth)
    {
        if (depth > maximumDepth)
            return false;

        int numBytes = 0;

        if (! readCompressedInt (numBytes) || numBytes < 0 || static_cast<size_t> (numBytes) > remaining())
            return false;

        if (numBytes == 0)
        {
            value = juce::var();
            return true;
        }

        // The value must take exactly its stated bytes.
        const auto* valueEnd = data + numBytes;
        // The inner parser ends where the value ends, so its remaining() means the rest of this
        // value. Strings and binary data rely on that to find their length, and no nested count
        // can reach into the next property.
        Parser inner (data, static_cast<size_t> (numBytes), maximumDepth);

        if (! inner.readVarBody (value, depth) || inner.data != valueEnd)
            return false;

        data = valueEnd;
        return true;
    }

    bool readVarBody (juce::var& value, int depth)
    {
        juce::uint8 kind = 0;

        if (! readByte (kind))
            return false;

        switch (kind)
        {
            case kindInt:
            {
                juce::int32 number = 0;
                if (! readLittleEndian (number))
                    return false;
                value = static_cast<int> (number);
                return true;
            }
            case kindTrue: value = true; return true;
            case kindFalse: value = false; return true;
            case kindDouble:
            {
                // Read as an integer so that the byte swap works on the bit pattern, which is then
                // copied into the double unconverted.
                juce::uint64 bits = 0;
                if (! readLittleEndian (bits))
                    return false;
                double number = 0;
                std::memcpy (&number, &bits, sizeof (number));
                value = number;
                return true;
            }
            // Even an empty string has its zero byte after the kind, so at least one byte must
            // remain; this also keeps remaining() - 1 from wrapping.
            case kindString:
            {
                // Text and its zero terminator fill the rest of the value.
                if (remaining() == 0 || end[-1] != 0 || ! isValidText (data, static_cast<std::ptrdiff_t> (remaining() - 1)))
                    return false;
                value = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (remaining() - 1));
                data = end;
                return true;
            }
            case kindInt64:
            {
                juce::int64 number = 0;
                if (! readLittleEndian (number))
                    return false;
                value = number;
                return true;
            }
            case kindArray:
            {
                int count = 0;

                // An element takes at least its size byte, so a count above the remaining bytes
                // cannot be true. Checking first keeps the allocation below in proportion to the
                // input.
                if (! readCompressedInt (count) || count < 0 || static_cast<size_t> (count) > remaining())
                    return false;

                juce::Array<juce::var> elements;
                elements.ensureStorageAllocated (count);

                for (int i = 0; i < count; ++i)
                {
                    juce::var element;

                    if (! readVar (element, depth + 1))
                        return false;

                    elements.add (element);
                }

                value = elements;
                return true;
            }
            // A kind byte with nothing after it gives an empty block. The bytes are copied, so the
            // var does not depend on the input buffer.
            case kindBinary:
                value = juce::var (juce::MemoryBlock (data, remaining()));
                data = end;
                return true;
            case kindUndefined: value = juce::var::undefined(); return true;
            default: return false;
        }
    }

    // Next byte to read. The parser borrows the bytes, which must outlive it.
    const juce::uint8* data;
    const juce::uint8* end;
    int maximumDepth;
};

// The size is checked after each chunk, so a small compressed input that expands enormously is
// abandoned early.
juce::ValueTree readLimited (juce::InputStream& in, StoredTreeReader::Limits limits)
{
    juce::MemoryBlock block;
    juce::HeapBlock<char> chunk (65536);

    while (! in.isExhausted())
    {
        const auto numRead = in.read (chunk.get(), 65536);

        // An error or a read without progress ends the loop. What has arrived is still parsed, and
        // a tree cut short fails there.
        if (numRead <= 0)
            break;

        block.append (chunk.get(), static_cast<size_t> (numRead));

        if (block.getSize() > limits.maximumBytes)
            return {};
    }

    return StoredTreeReader::readFromData (block.getData(), block.getSize(), limits);
}
} // namespace

juce::ValueTree StoredTreeReader::readFromStream (juce::InputStream& in, Limits limits)
{
    return readLimited (in, limits);
}

juce::ValueTree StoredTreeReader::readFromGZIPStream (juce::InputStream& in, Limits limits)
{
    // The false leaves `in` owned by the caller. The limit counts decompressed bytes, since
    // readLimited reads from the decompressor.
    juce::GZIPDecompressorInputStream decompressor (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    return readLimited (decompressor, limits);
}

juce::ValueTree StoredTreeReader::readFromData (const void* data, size_t size, Limits limits)
{
    if (data == nullptr || size == 0 || size > limits.maximumBytes)
        return {};

    Parser parser (static_cast<const juce::uint8*> (data), size, limits.maximumDepth);
    juce::ValueTree tree;

    if (! parser.readTree (tree, 0) || ! parser.isAtEnd())
        return {};

    return tree;
}
} // namespace velmora::Lirado::Model
