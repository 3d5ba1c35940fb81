#include "library/LibrarySearchQuery.h"

namespace velmora::Lirado
{
LibrarySearchQuery parseSearchWords (const juce::String& text)
{
    LibrarySearchQuery query;
    const int length = text.length();
    int start = 0;
    while (start < length)
    {
        if (text[start] == '"')
        {
            const int closingQuote = text.indexOfChar (start + 1, '"');
            if (closingQuote < 0)
            {
                query.words.add (text.substring (start + 1));
                break;
            }
            query.words.add (text.substring (start + 1, closingQuote));
            start = closingQuote + 2;
            continue;
        }

        const int space = text.indexOfChar (start, ' ');
        if (space < 0)
        {
            query.words.add (text.substring (start));
            break;
        }
        query.words.add (text.substring (start, space));
        start = space + 1;
    }
    return query;
}
} // namespace velmora::Lirado
