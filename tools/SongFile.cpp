/*
 * Loads a Standard MIDI File twice: once through the framework's reader, which sorts each track,
 * and once in the order the file states its events. It keeps both readings after checking that
 * they hold the same number of events per track. The loaded song can be merged into one sorted
 * sequence, described as a listing of tracks and channels for choosing parts, and written back
 * through a temporary file. read fills the state that the other methods use.
 */
#include "SongFile.h"

#include "recording/MidiTrackReader.h"

#include <array>
#include <cstring>
#include <set>

namespace
{
// A track's events as the file orders them, read as the framework reads them
// but without its reordering at equal ticks.
juce::MidiMessageSequence readTrackInFileOrder(const juce::uint8* data, int size)
{
    juce::MidiMessageSequence result;
    // Appended, never sorted: the deltas are never negative.
    MidiTrackReader::read(data, size,
                          [&result](const juce::MidiMessage& message)
                          {
                              result.addEvent(message);
                              return true;
                          });
    return result;
}

// The file's chunks after its header, as the framework walks them (it has
// checked the sizes already).
std::vector<juce::MidiMessageSequence> readTracksInFileOrder(const juce::MemoryBlock& data)
{
    std::vector<juce::MidiMessageSequence> tracks;
    MidiTrackReader::forEachTrack(static_cast<const juce::uint8*>(data.getData()), data.getSize(),
                                  [&tracks](const juce::uint8* track, int size)
                                  { tracks.push_back(readTrackInFileOrder(track, size)); });
    return tracks;
}
} // namespace

juce::String SongFile::read(const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (!file.existsAsFile())
        return "input file not found: " + path;
    // Checked before reading, so an absurd input costs nothing.
    if (file.getSize() > maxInputBytes)
        return "input file is larger than " + juce::String(maxInputBytes / (1024 * 1024)) +
               " MiB: " + path;

    juce::MemoryBlock data;
    {
        juce::FileInputStream stream(file);
        if (!stream.openedOk())
            return "cannot read input file: " + path;
        stream.readIntoMemoryBlock(data);
    }
    // 14 bytes is the smallest header: the MThd tag, its 4-byte length, and 6 bytes of format,
    // track count and division.
    if (data.getSize() < 14 || std::memcmp(data.getData(), "MThd", 4) != 0)
        return "not a Standard MIDI File: " + path;

    juce::MidiFile midi;
    int fileType = 0;
    {
        juce::MemoryInputStream stream(data, false);
        // With false, no note-offs are added for unmatched note-ons, so the sorted tracks hold
        // only the file's events and their counts can match the file-order reading.
        if (!midi.readFrom(stream, false, &fileType) || midi.getNumTracks() == 0)
            return "not a readable Standard MIDI File (damaged or truncated): " + path;
    }
    if (fileType == 2)
        return "format 2 MIDI files (independent sequences) are not supported";
    // Only a positive time format counts ticks per quarter note; a negative one marks SMPTE
    // frames.
    if (midi.getTimeFormat() <= 0)
        return "SMPTE time division is not supported, only ticks per quarter note";

    format = fileType;
    ticksPerQuarterNote = midi.getTimeFormat();
    // The members change only from here on, so any error above leaves the previous reading in
    // place.
    tracks.clear();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        tracks.push_back(*midi.getTrack(t));
    fileOrderTracks = readTracksInFileOrder(data);
    // Both readings hold the same events, or the file is not what it seems.
    bool same = fileOrderTracks.size() == tracks.size();
    for (std::size_t t = 0; same && t < tracks.size(); ++t)
        same = fileOrderTracks[t].getNumEvents() == tracks[t].getNumEvents();
    if (!same)
        return "not a readable Standard MIDI File (its tracks do not add up): " + path;
    return {};
}

juce::MidiMessageSequence SongFile::merged() const
{
    juce::MidiMessageSequence all;
    for (const auto& track : tracks)
        all.addSequence(track, 0.0);
    // Tracks are joined at their own ticks and sorted once, giving a single time-ordered sequence
    // of the whole song.
    all.sort();
    return all;
}

juce::String SongFile::trackName(int track) const
{
    // Returns the first track name event in the track, or empty; the index must be a valid track.
    for (const auto* holder : tracks[(std::size_t)track])
        if (holder->message.isTrackNameEvent())
            return holder->message.getTextFromTextMetaEvent();
    return {};
}

juce::String SongFile::describe(const juce::String& fileName) const
{
    // Indexed by channel number 1 to 16; slot 0 is unused.
    std::array<int, 17> channelNotes{};
    std::array<std::set<int>, 17> channelTracks;
    juce::String text;
    text << fileName << ": format " << format << ", " << ticksPerQuarterNote
         << " ticks per quarter note, " << (int)tracks.size() << " tracks\n";
    text << "tracks (select with trackN):\n";
    for (int t = 0; t < (int)tracks.size(); ++t)
    {
        int notes = 0;
        std::set<int> channels;
        for (const auto* holder : tracks[(std::size_t)t])
        {
            const auto& m = holder->message;
            // Meta and system events report channel 0 and are left out.
            if (m.getChannel() > 0)
                channels.insert(m.getChannel());
            if (m.isNoteOn())
            {
                ++notes;
                ++channelNotes[(std::size_t)m.getChannel()];
                // Tracks are listed from 1, matching the trackN selectors.
                channelTracks[(std::size_t)m.getChannel()].insert(t + 1);
            }
        }
        juce::StringArray channelTexts;
        for (const int c : channels)
            channelTexts.add("ch" + juce::String(c));
        const auto name = trackName(t);
        text << "  track" << (t + 1) << (name.isNotEmpty() ? " \"" + name + "\"" : juce::String())
             << ": " << notes << " notes"
             << (channelTexts.isEmpty() ? juce::String()
                                        : ", channels " + channelTexts.joinIntoString(" "))
             << "\n";
    }
    text << "channels with notes (select with chN):\n";
    for (int c = 1; c <= 16; ++c)
    {
        if (channelNotes[(std::size_t)c] == 0)
            continue;
        juce::StringArray trackTexts;
        for (const int t : channelTracks[(std::size_t)c])
            trackTexts.add("track" + juce::String(t));
        text << "  ch" << c << ": " << channelNotes[(std::size_t)c] << " notes in "
             << trackTexts.joinIntoString(" ")
             << (c == 10 ? " (the General MIDI drum channel)" : "") << "\n";
    }
    return text;
}

bool SongFile::write(const juce::File& target, const juce::MidiFile& file, int format)
{
    // The file is written beside the target and swapped in only when complete, so a failed write
    // leaves the target as it was; a temporary that is never moved is deleted.
    juce::TemporaryFile temporary(target);
    {
        // Scoped so the stream is closed before the temporary replaces the target.
        juce::FileOutputStream stream(temporary.getFile());
        if (stream.failedToOpen() || !file.writeTo(stream, format))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
