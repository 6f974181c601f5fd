/*
 * Reads a Standard MIDI File from raw bytes. It checks the header, walks the chunks and passes
 * each MTrk to MidiTrackReader, collecting note-ons, meter changes and the first tempo. It then
 * keeps the channel-10 hits when there are any, places each hit in its bar under the meter in
 * force, and chooses for each meter an eighth or a sixteenth grid. For each sixteenth slot it
 * averages the velocity against the mean and the offset from the grid point. The result has one
 * Meter for each signature that had hits.
 */
#include "humanizer/GrooveLearner.h"

#include "recording/MidiTrackReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
struct Hit
{
    double tick;
    int channel;
    int velocity;
};

struct MeterChange
{
    double tick;
    int numerator;
    int denominator;
};

// MIDI files store their numbers big-endian.
juce::uint32 bigEndian32(const juce::uint8* p)
{
    return (juce::uint32)p[0] << 24 | (juce::uint32)p[1] << 16 | (juce::uint32)p[2] << 8 | p[3];
}

int bigEndian16(const juce::uint8* p)
{
    return p[0] << 8 | p[1];
}

GrooveLearner::Result refuse(const juce::String& problem)
{
    return {std::nullopt, problem};
}
} // namespace

// Existence and size are checked before loading, so an oversized file is never read. The groove is
// named after the file without its extension.
GrooveLearner::Result GrooveLearner::learn(const juce::File& file)
{
    if (!file.existsAsFile())
        return refuse("the file does not exist");
    if (file.getSize() > (juce::int64)maxBytes)
        return refuse("the file is larger than " + juce::String((int)(maxBytes >> 20)) + " MiB");
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return refuse("the file cannot be read");
    return learn(data.getData(), data.getSize(), file.getFileNameWithoutExtension());
}

GrooveLearner::Result GrooveLearner::learn(const void* bytes, std::size_t size,
                                           const juce::String& name)
{
    if (size > maxBytes)
        return refuse("the file is larger than " + juce::String((int)(maxBytes >> 20)) + " MiB");
    const auto* data = static_cast<const juce::uint8*>(bytes);
    // 14 bytes are the 8-byte chunk header plus the 6-byte header body. A longer header is
    // accepted, and its extra bytes are skipped at the next step.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || bigEndian32(data + 4) < 6)
        return refuse("it is not a MIDI file");
    const int format = bigEndian16(data + 8);
    const int division = bigEndian16(data + 12);
    if (format > 1)
        return refuse("format 2 MIDI files (independent sequences) are not supported");
    // A set top bit marks SMPTE timing. A zero division would make the tick-to-quarter conversion
    // below divide by zero.
    if ((division & 0x8000) != 0 || division == 0)
        return refuse("its time is in SMPTE frames, not in beats");
    const double ticksPerQuarterNote = division;

    std::vector<Hit> hits;
    std::vector<MeterChange> meters;
    std::optional<double> firstTempo;
    // Reading starts after the header chunk, using its declared length.
    std::size_t at = 8 + bigEndian32(data + 4);
    bool anyTrack = false;
    // Each chunk needs its 8-byte header; fewer trailing bytes than that are ignored.
    while (at + 8 <= size)
    {
        const auto length = (std::size_t)bigEndian32(data + at + 4);
        const bool isTrack = std::memcmp(data + at, "MTrk", 4) == 0;
        at += 8;
        // Comparing against size - at instead of at + length cannot overflow. Chunks other than
        // MTrk are skipped by their length.
        if (length > size - at)
            return refuse("a track is cut short");
        if (isTrack)
        {
            anyTrack = true;
            // The int cast fits because size is at most maxBytes.
            const bool whole = MidiTrackReader::read(
                data + at, (int)length,
                [&](const juce::MidiMessage& message)
                {
                    const double tick = message.getTimeStamp();
                    if (message.isNoteOn())
                        hits.push_back({tick, message.getChannel(), message.getVelocity()});
                    else if (message.isTimeSignatureMetaEvent())
                    {
                        int numerator = 4, denominator = 4;
                        message.getTimeSignatureInfo(numerator, denominator);
                        if (numerator > 0 && denominator > 0)
                            meters.push_back({tick, numerator, denominator});
                    }
                    else if (message.isTempoMetaEvent() && !firstTempo)
                    {
                        const double seconds = message.getTempoSecondsPerQuarterNote();
                        if (seconds > 0.0)
                            firstTempo = 60.0 / seconds;
                    }
                    return true;
                });
            if (!whole)
                return refuse("a track holds a broken event");
        }
        at += length;
    }
    if (!anyTrack)
        return refuse("it holds no track");

    // The drum part: channel 10 when there is one, else every channel.
    const bool hasChannelTen =
        std::any_of(hits.begin(), hits.end(), [](const Hit& h) { return h.channel == 10; });
    // This keeps the channel-10 hits when there are any.
    if (hasChannelTen)
        hits.erase(
            std::remove_if(hits.begin(), hits.end(), [](const Hit& h) { return h.channel != 10; }),
            hits.end());
    if (hits.empty())
        return refuse("it holds no notes to learn from");

    // The stable sort keeps file order for changes at the same tick, so upper_bound below takes
    // the last of them.
    std::stable_sort(meters.begin(), meters.end(),
                     [](const MeterChange& a, const MeterChange& b) { return a.tick < b.tick; });
    // A file with no meter change at its start is 4/4 until its first change.
    if (meters.empty() || meters.front().tick > 0.0)
        meters.insert(meters.begin(), {0.0, 4, 4});

    double sum = 0.0;
    for (const auto& hit : hits)
        sum += hit.velocity;
    // hits is not empty here, so the division is safe.
    const double meanVelocity = sum / (double)hits.size();

    // Each hit's meter (as it is in force, counted in bars from where it
    // began) and place in its bar, in quarter notes.
    struct Placed
    {
        std::pair<int, int> signature;
        double barLength;
        // The meter change it follows, and its bar since then.
        std::size_t segment;
        std::int64_t bar;
        double inBar;
        int velocity;
    };
    std::vector<Placed> placed;
    placed.reserve(hits.size());
    for (const auto& hit : hits)
    {
        const auto meter =
            std::upper_bound(meters.begin(), meters.end(), hit.tick,
                             [](double tick, const MeterChange& m) { return tick < m.tick; });
        // upper_bound finds the first change after the hit, so the one before it is the change in
        // force.
        const auto& m = *std::prev(meter);
        const double barLength = m.numerator * 4.0 / m.denominator;
        // For example, at 480 ticks per quarter in 4/4, tick 4200 is 8.75 quarter notes in: bar 2,
        // at 0.75 within the bar.
        const double sinceMeter = (hit.tick - m.tick) / ticksPerQuarterNote;
        const double bar = std::floor(sinceMeter / barLength);
        placed.push_back({{m.numerator, m.denominator},
                          barLength,
                          (std::size_t)(meter - meters.begin()),
                          (std::int64_t)bar,
                          sinceMeter - bar * barLength,
                          hit.velocity});
    }

    // A meter whose bars never hold both sixteenths of an eighth is learned
    // on the eighth grid: a swung or shuffled off-beat (a sixth of a quarter
    // note late or more) lies nearer the next sixteenth, and would be taken
    // for it.
    std::map<std::pair<int, int>, bool> usesSixteenths;
    {
        // Keyed by segment, bar and nearest eighth. Bit 0 marks a hit on the even sixteenth and
        // bit 1 on the odd one. For example, inBar 0.75 (sixteenth 3) and 1.0 (sixteenth 4) share
        // eighth 2 and make the mask 3.
        std::map<std::tuple<std::size_t, std::int64_t, long>, int> parities;
        for (const auto& p : placed)
        {
            const long sixteenth = std::lround(p.inBar / Groove::gridStep);
            const long eighth = std::lround(p.inBar / (2.0 * Groove::gridStep));
            auto& mask = parities[{p.segment, p.bar, eighth}];
            mask |= 1 << (sixteenth & 1);
            // Once any bar of a signature holds both sixteenths, the sixteenth grid is kept for
            // that signature.
            usesSixteenths[p.signature] = usesSixteenths[p.signature] || mask == 3;
        }
    }

    struct Totals
    {
        int hits = 0;
        double velocity = 0.0;
        double timing = 0.0;
    };
    std::map<std::pair<int, int>, std::vector<Totals>> totals;
    for (const auto& p : placed)
    {
        // For example, on the eighth grid a swung note at 0.66 goes to slot 2 (0.5) with timing
        // +0.16. The sixteenth grid would take it as 0.75 with -0.09.
        const double grid = usesSixteenths[p.signature] ? Groove::gridStep : 2.0 * Groove::gridStep;
        // The floor of one step keeps the modulo below from dividing by zero for very short bars.
        const int steps = std::max(1, (int)std::lround(p.barLength / Groove::gridStep));
        const auto nearest = std::lround(p.inBar / grid);
        const double deviation = p.inBar - (double)nearest * grid;
        auto& table = totals[p.signature];
        // steps depends only on the signature, so after the first hit of each signature this
        // resize changes nothing.
        table.resize((std::size_t)steps);
        // Just before the bar line belongs to the next bar's downbeat.
        const auto step = std::lround((double)nearest * grid / Groove::gridStep) % steps;
        auto& t = table[(std::size_t)step];
        ++t.hits;
        t.velocity += p.velocity - meanVelocity;
        t.timing += deviation;
    }

    Groove groove;
    groove.name = name;
    // Without a tempo event, the groove records 120 bpm.
    groove.bpm = firstTempo.value_or(120.0);
    for (const auto& [signature, table] : totals)
    {
        // The map orders meters by numerator, then denominator. Slots that were never hit stay as
        // zero Steps.
        Groove::Meter meter{signature.first, signature.second, {}};
        for (const auto& t : table)
            meter.steps.push_back(
                t.hits == 0 ? Groove::Step{}
                            : Groove::Step{t.hits, t.velocity / t.hits, t.timing / t.hits});
        groove.meters.push_back(std::move(meter));
    }
    return {std::move(groove), {}};
}
