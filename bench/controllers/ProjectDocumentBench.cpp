// A stored project document read, restored and written again as the library does when it reopens and
// saves a song: the read (decompression and the checked tree reader), the restore into a live model,
// and the save's serialisation (version stamp, binary tree, compression), each timed, beside a bare
// zlib decompression of the same file.
//
//   project_document_bench DOCUMENT [RUNS]     a project.vvt (for example from a library's data folder)
//
// Prints the compressed and the decompressed size and the best time of each step in ms.

#include "model/Model.h"

#include "BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
using namespace velmora::Lirado;
using Clock = std::chrono::steady_clock;
using lirado::bench::millisecondsSince;
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: project_document_bench DOCUMENT [RUNS]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File document (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto runs = std::max (1, argc > 2 ? std::atoi (argv[2]) : 3);
    double inflate = std::numeric_limits<double>::max(), read = inflate, restore = inflate, serialise = inflate;
    size_t decompressedSize = 0, writtenSize = 0;

    for (int run = 0; run < runs; ++run)
    {
        {
            auto start = Clock::now();
            juce::FileInputStream in (document);
            juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
            juce::MemoryOutputStream bytes;
            bytes.writeFromInputStream (unzip, -1);
            inflate = std::min (inflate, millisecondsSince (start));
            decompressedSize = bytes.getDataSize();
        }

        Model::File::ReadResult result;
        {
            auto start = Clock::now();
            juce::FileInputStream in (document);
            result = Model::File::readFromStream (in);
            read = std::min (read, millisecondsSince (start));
        }

        if (result.status != 0)
        {
            std::fprintf (stderr, "not a readable project document (status %d)\n", result.status);
            return 1;
        }

        juce::UndoManager undo;
        Model::Model model (&undo);
        {
            auto start = Clock::now();
            const auto status = model.getFile().restore (result);
            restore = std::min (restore, millisecondsSince (start));

            if (status != 0)
            {
                std::fprintf (stderr, "the document did not restore (status %d)\n", status);
                return 1;
            }
        }

        {
            auto start = Clock::now();
            juce::MemoryOutputStream out;
            model.getFile().writeToStream (out);
            serialise = std::min (serialise, millisecondsSince (start));
            writtenSize = out.getDataSize();
        }
    }

    std::printf ("document %lld bytes, %zu decompressed, %zu written again\n", (long long) document.getSize(), decompressedSize, writtenSize);
    std::printf ("bare decompression %.0f ms, read %.0f ms, restore %.0f ms, serialise %.0f ms\n", inflate, read, restore, serialise);
    return 0;
}
