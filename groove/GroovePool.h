#pragma once

#include "groove/Groove.h"

#include <memory>
#include <vector>

// The user's own grooves, kept as small files of their tables in one folder
// that every instance reads: learned once, chosen in any track. A file that
// cannot be read as a groove is skipped (with a line in the log), never
// trusted.
class GroovePool
{
public:
    // $XDG_DATA_HOME/orvanthe/grooves, else ~/.local/share/orvanthe/grooves.
    static juce::File defaultFolder();

    explicit GroovePool(juce::File folder = defaultFolder());

    struct Entry
    {
        juce::File file;
        std::shared_ptr<const Groove> groove;
    };
    // Every groove the folder holds, by name.
    std::vector<Entry> list() const;
    // The groove of that name (letter case ignored), or null.
    std::shared_ptr<const Groove> find(const juce::String& name) const;

    // Keeps the groove, in place of one of the same name; false (and a line
    // in the log) when it cannot be written.
    bool add(const Groove& groove) const;
    // Forgets the groove of that name; false when there is none.
    bool remove(const juce::String& name) const;

    const juce::File& getFolder() const { return folder; }

    static constexpr juce::int64 maxFileBytes = 64 * 1024;
    static constexpr const char* fileSuffix = ".groove";

private:
    juce::File fileFor(const juce::String& name) const;

    juce::File folder;
};
