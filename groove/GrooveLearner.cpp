/*
 * Learns a groove from the raw bytes of a standard MIDI file. The header is checked by hand; then
 * every track is walked with MidiTrackReader, and collect keeps note-ons, time signatures and the
 * first tempo. Hits are narrowed to channel 10 when it has any, placed in their meter's bar in
 * quarter notes, and snapped to a sixteenth or eighth grid chosen per meter. They are then
 * averaged per step into velocity offsets from the mean and timing offsets. Every refusal returns
 * no groove and a sentence saying why, and the finished groove must still pass findProblem.
 */
#include "groove/GrooveLearner.h"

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

// Keeps what learning needs of one event: a note-on, a meter, the first tempo.
void collect(const juce::MidiMessage& message, std::vector<Hit>& hits,
             std::vector<MeterChange>& meters, std::optional<double>& firstTempo,
             bool& unusableMeter)
{
    // The timestamp is taken as ticks; learn divides by the file's division to turn it into
    // quarter notes.
    const double tick = message.getTimeStamp();
    if (message.isNoteOn())
    {
        hits.push_back({tick, message.getChannel(), message.getVelocity()});
    }
    else if (message.isTimeSignatureMetaEvent())
    {
        // Read here: the framework shifts by the stored power of two unchecked.
        const auto* meta = message.getMetaEventData();
        // meta[0] is the numerator and meta[1] the power of two of the denominator; min caps the
        // shift at 30 so it stays defined, and, for example, 6 gives 64, above 32, and is refused.
        if (message.getMetaEventLength() < 2 || meta[0] < 1 || meta[0] > Groove::maxNumerator ||
            (1 << std::min<int>(meta[1], 30)) > Groove::maxDenominator)
            unusableMeter = true;
        else
            meters.push_back({tick, meta[0], 1 << meta[1]});
    }
    else if (message.isTempoMetaEvent() && !firstTempo)
    {
        const double seconds = message.getTempoSecondsPerQuarterNote();
        // Only a positive tempo counts; while none has been kept, a later valid one can still
        // become the first.
        if (seconds > 0.0)
            firstTempo = 60.0 / seconds;
    }
}

// Finer than anyone hears (a thousandth of a velocity step, a millionth of
// a quarter note), and short in a saved state.
double rounded(double value, double scale)
{
    // Example: 0.1234567 at a scale of 1e6 becomes 0.123457.
    return std::round(value * scale) / scale;
}

GrooveLearner::Result refuse(const juce::String& problem)
{
    return {std::nullopt, problem};
}
} // namespace

GrooveLearner::Result GrooveLearner::learn(const juce::File& file)
{
    if (!file.existsAsFile())
        return refuse("the file does not exist");
    // The size is checked before loading, so an oversized file is never read into memory.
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
    // The 14 bytes are the header chunk: the tag, a length of at least 6, then format, track count
    // and division as big-endian 16-bit values.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0 ||
        juce::ByteOrder::bigEndianInt(data + 4) < 6)
        return refuse("it is not a MIDI file");
    const int format = juce::ByteOrder::bigEndianShort(data + 8);
    const int division = juce::ByteOrder::bigEndianShort(data + 12);
    if (format > 1)
        return refuse("format 2 MIDI files (independent sequences) are not supported");
    // A set top bit means SMPTE timing; a division of zero would divide by zero when ticks are
    // turned into quarter notes.
    if ((division & 0x8000) != 0 || division == 0)
        return refuse("its time is in SMPTE frames, not in beats");
    const double ticksPerQuarterNote = division;

    std::vector<Hit> hits;
    std::vector<MeterChange> meters;
    std::optional<double> firstTempo;
    bool unusableMeter = false;
    bool anyTrack = false;
    bool broken = false;
    const bool whole = MidiTrackReader::forEachTrack(
        data, size,
        [&](const juce::uint8* track, int length)
        {
            anyTrack = true;
            // Once broken is set, the || skips reading any further track.
            broken = broken || !MidiTrackReader::read(track, length,
                                                      [&](const juce::MidiMessage& message)
                                                      {
                                                          collect(message, hits, meters, firstTempo,
                                                                  unusableMeter);
                                                          return true;
                                                      });
        });
    // The order of these checks decides which reason is given when several apply.
    if (broken)
        return refuse("a track holds a broken event");
    if (!whole)
        return refuse("a track is cut short");
    if (!anyTrack)
        return refuse("it holds no track");
    if (unusableMeter)
        return refuse("it holds a meter a groove cannot hold (up to " +
                      juce::String(Groove::maxNumerator) + " beats of a 1/" +
                      juce::String(Groove::maxDenominator) + " note or longer)");

    // The drum part: channel 10 when there is one, else every channel.
    const bool hasChannelTen =
        std::any_of(hits.begin(), hits.end(), [](const Hit& h) { return h.channel == 10; });
    // Example: a file with hits on channels 1 and 10 keeps only the channel-10 ones; with no
    // channel 10, every hit stays.
    if (hasChannelTen)
        hits.erase(
            std::remove_if(hits.begin(), hits.end(), [](const Hit& h) { return h.channel != 10; }),
            hits.end());
    if (hits.empty())
        return refuse("it holds no notes to learn from");

    // stable_sort keeps file order among changes at the same tick, so the upper_bound below
    // settles on the last of them.
    std::stable_sort(meters.begin(), meters.end(),
                     [](const MeterChange& a, const MeterChange& b) { return a.tick < b.tick; });
    // A file that sets no meter at tick 0 is read as 4/4 until its first change, so every hit from
    // tick 0 on has a meter in force.
    if (meters.empty() || meters.front().tick > 0.0)
        meters.insert(meters.begin(), {0.0, 4, 4});

    double sum = 0.0;
    for (const auto& hit : hits)
        sum += hit.velocity;
    // hits is non-empty here, so the mean is defined.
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
        const auto& m = *std::prev(meter);
        const double barLength = m.numerator * 4.0 / m.denominator;
        // Example in 3/4 at 480 ticks per quarter, with the meter starting at tick 0: a hit at
        // tick 1500 is 3.125 quarters in, in bar 1 (bar length 3), 0.125 into that bar.
        const double sinceMeter = (hit.tick - m.tick) / ticksPerQuarterNote;
        const double bar = std::floor(sinceMeter / barLength);
        // The index of the change after the one in force stands for the segment; it only serves to
        // tell segments apart.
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
        std::map<std::tuple<std::size_t, std::int64_t, long>, int> parities;
        for (const auto& p : placed)
        {
            // Each hit sets bit 0 or 1 by whether its nearest sixteenth is even or odd, keyed by
            // its eighth in its own bar; hits at 0.3 and 0.5 quarters share eighth 1 with
            // sixteenths 1 and 2, giving mask 3.
            const long sixteenth = std::lround(p.inBar / Groove::gridStep);
            const long eighth = std::lround(p.inBar / (2.0 * Groove::gridStep));
            auto& mask = parities[{p.segment, p.bar, eighth}];
            mask |= 1 << (sixteenth & 1);
            // Once true for a signature it stays true; operator[] also creates false entries for
            // signatures that never set it.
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
        // Without paired sixteenths the grid is 0.5 quarters, so a swung note at 0.67 snaps to
        // eighth 1 (0.5) with a deviation of +0.17, instead of to sixteenth 3.
        const double grid = usesSixteenths[p.signature] ? Groove::gridStep : 2.0 * Groove::gridStep;
        const int steps = Groove::stepsPerBar(p.signature.first, p.signature.second);
        const auto nearest = std::lround(p.inBar / grid);
        double deviation = p.inBar - (double)nearest * grid;
        // The snapped point is turned back into a sixteenth index, so eighth-grid hits fill only
        // even steps.
        auto step = std::lround((double)nearest * grid / Groove::gridStep);
        // Just before the bar line belongs to the next bar's downbeat.
        if (step >= steps)
        {
            step = 0;
            // The deviation is then measured from the bar's end and is negative: in 4/4, a hit at
            // 3.95 becomes step 0 with -0.05.
            deviation = p.inBar - p.barLength;
        }
        auto& table = totals[p.signature];
        // The first hit of a signature sizes its table; later calls with the same count keep the
        // totals and change nothing.
        table.resize((std::size_t)steps);
        auto& t = table[(std::size_t)step];
        ++t.hits;
        // Accents are measured against the mean of all kept hits, not the mean of each meter.
        t.velocity += p.velocity - meanVelocity;
        t.timing += deviation;
    }

    Groove groove;
    groove.name = name;
    // Without a tempo event the tempo is 120 bpm; the clamp keeps it within findProblem's range.
    groove.bpm = std::clamp(firstTempo.value_or(120.0), 1.0, 1000.0);
    // std::map orders meters by numerator, then denominator, so the order of the groove's meters
    // follows the signature, not first use.
    for (const auto& [signature, table] : totals)
    {
        Groove::Meter meter{signature.first, signature.second, {}};
        for (const auto& t : table)
            meter.steps.push_back(t.hits == 0
                                      ? Groove::Step{}
                                      : Groove::Step{t.hits, rounded(t.velocity / t.hits, 1.0e3),
                                                     rounded(t.timing / t.hits, 1.0e6)});
        groove.meters.push_back(std::move(meter));
    }
    // Cut to the maximum length, so a long file name alone does not cause a refusal.
    groove.name = groove.name.substring(0, Groove::maxNameLength);
    // This can still refuse, for example a file with more than 64 meters or over 512 steps in all.
    if (const auto problem = groove.findProblem(); problem.isNotEmpty())
        return refuse(problem);
    return {std::move(groove), {}};
}
