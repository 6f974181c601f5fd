/*
 * Stores user grooves as XML files ending in fileSuffix, all in one folder. list loads every
 * matching file through read, which refuses a file that is too large, runs the same block check
 * the plug-in state uses, then parses it with GrooveXml; each file it refuses is logged and left
 * out. find and remove call list again each time, so nothing is cached and they always see the
 * folder as it is now. add writes to the file that fileFor derives from the groove's name.
 */
#include "groove/GroovePool.h"

#include "groove/GrooveXml.h"
#include "processor/StateBlockCheck.h"

#include <algorithm>

namespace
{
// The file's text, as the state's reader takes it: the framework's wrapper
// around XML (a magic number, the length, the text and its zero), so the
// same checks guard it before the framework's XML reader sees it.
juce::MemoryBlock wrapped(const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    // The length counts the trailing zero, so a 10-byte file is written as 11. The int cast fits
    // because read refuses files above maxFileBytes first.
    out.writeInt((int)text.getSize() + 1);
    out.write(text.getData(), text.getSize());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::shared_ptr<const Groove> read(const juce::File& file)
{
    const auto refuse = [&](const juce::String& why) -> std::shared_ptr<const Groove>
    {
        juce::Logger::writeToLog("Groove pool: skipped " + file.getFileName() + ": " + why);
        return nullptr;
    };
    // The size is checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > GroovePool::maxFileBytes)
        return refuse("it is larger than " + juce::String(GroovePool::maxFileBytes / 1024) +
                      " KiB");
    juce::MemoryBlock text;
    if (!file.loadFileAsData(text))
        return refuse("it cannot be read");
    const auto block = wrapped(text);
    // The check runs on the wrapped copy, but the parser below reads the same bytes as text.
    if (const auto problem = StateBlockCheck::findProblem(block.getData(), (int)block.getSize());
        problem.isNotEmpty())
        return refuse(problem);
    const auto xml = juce::parseXML(text.toString());
    if (xml == nullptr || !xml->hasTagName(GrooveXml::tag))
        return refuse("it is not a groove");
    auto result = GrooveXml::fromXml(*xml);
    if (!result.groove)
        return refuse(result.problem);
    return std::make_shared<const Groove>(std::move(*result.groove));
}
} // namespace

juce::File GroovePool::defaultFolder()
{
    // When the variable is unset this returns an empty string, which is not absolute, so the
    // home-directory fallback is used.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    // Only an absolute path counts, as the XDG rules say.
    const auto base = juce::File::isAbsolutePath(dataHome)
                          ? juce::File(dataHome)
                          : juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                .getChildFile(".local/share");
    return base.getChildFile("orvanthe").getChildFile("grooves");
}

GroovePool::GroovePool(juce::File poolFolder) : folder(std::move(poolFolder)) {}

std::vector<GroovePool::Entry> GroovePool::list() const
{
    std::vector<Entry> entries;
    // Only files directly in the folder are read (the search does not recurse), and only those
    // with the suffix.
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + fileSuffix))
        if (auto groove = read(file))
            entries.push_back({file, std::move(groove)});
    // Natural order puts "Groove 2" before "Groove 10".
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b)
              { return a.groove->name.compareNatural(b.groove->name) < 0; });
    return entries;
}

std::shared_ptr<const Groove> GroovePool::find(const juce::String& name) const
{
    for (auto& entry : list())
        if (entry.groove->name.equalsIgnoreCase(name.trim()))
            return entry.groove;
    return nullptr;
}

juce::File GroovePool::fileFor(const juce::String& name) const
{
    // The name never picks the folder: no separators, no leading dots.
    auto stem = juce::File::createLegalFileName(name).substring(0, 100).trimCharactersAtStart(".");
    if (stem.trim().isEmpty())
        stem = "groove";
    return folder.getChildFile(stem + fileSuffix);
}

bool GroovePool::add(const Groove& groove) const
{
    // Two names that reduce to the same stem share one file, so adding the second replaces the
    // first.
    const auto file = fileFor(groove.name);
    const auto text = GrooveXml::toXml(groove)->toString();
    // The folder is created first when it is missing.
    if (!folder.createDirectory() || !file.replaceWithText(text))
    {
        juce::Logger::writeToLog("Groove pool: cannot write " + file.getFullPathName());
        return false;
    }
    return true;
}

bool GroovePool::remove(const juce::String& name) const
{
    // Only files that list can read as grooves are candidates, so an unreadable file is never
    // deleted here. When two files hold the same name, only the first match is deleted.
    for (const auto& entry : list())
        if (entry.groove->name.equalsIgnoreCase(name.trim()))
            return entry.file.deleteFile();
    return false;
}
