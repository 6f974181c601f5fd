// libFuzzer target: a MIDI file through orvanthe-render's reading and
// rendering code. Built three times, one per path: clip (the type from the
// input's last byte), song (two parts), and --list.
#include "MidiRenderer.h"
#include "SongFile.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <unistd.h>

namespace
{
juce::File scratchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("orvanthe-fuzz-" + juce::String(getpid()));
        f.createDirectory();
        return f;
    }();
    return folder;
}

MidiRenderer::Options optionsFor(const juce::File& input, const std::uint8_t* data, size_t size)
{
    MidiRenderer::Options options;
    options.input = input;
    options.output = scratchFolder().getChildFile("out.mid");
    options.seed = 1;
    // Minutes, not the day a user may render: each input must finish quickly.
    options.maxHours = 0.05;
    options.type = 1 + (size > 0 ? data[size - 1] % 3 : 0);
    return options;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("HOME", scratchFolder().getFullPathName().toRawUTF8(), 1);
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto input = scratchFolder().getChildFile("in.mid");
    input.replaceWithData(data, size);
    auto options = optionsFor(input, data, size);
#if ORVANTHE_FUZZ_PATH == 0
    MidiRenderer::render(options);
#elif ORVANTHE_FUZZ_PATH == 1
    MidiRenderer::Part drums, pad;
    drums.kind = MidiRenderer::Part::Kind::channel;
    drums.number = 10;
    drums.type = 1;
    pad.kind = MidiRenderer::Part::Kind::track;
    pad.number = 1;
    pad.type = 3;
    options.parts = {drums, pad};
    MidiRenderer::render(options);
    options.parts = {pad};
    MidiRenderer::render(options);
#else
    SongFile song;
    if (song.read(input).isEmpty())
        song.describe("in.mid");
#endif
    options.output.deleteFile();
    return 0;
}
