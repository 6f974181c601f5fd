/*
 * Turns what --groove or --show-groove named into a shared groove, or a one-line problem. A file
 * is learned from; a name is looked up in the built-in library, then matched case-insensitively
 * and trimmed against the pool. When neither finds it, every library and pool name is checked
 * against the typed text, and the near ones go into the problem. listText prints the same two
 * sources in the same order.
 */
#include "GrooveChoice.h"

#include "groove/GrooveLearner.h"
#include "groove/GrooveLibrary.h"

#include <algorithm>
#include <vector>

namespace
{
// Levenshtein distance kept in one rolling row: row[j] holds the distance from a's first i
// characters to b's first j, and diagonal keeps the previous row's row[j-1]. For example, "swng"
// against "swing" gives 1.
int editDistance(const juce::String& a, const juce::String& b)
{
    std::vector<int> row((std::size_t)b.length() + 1);
    for (int j = 0; j <= b.length(); ++j)
        row[(std::size_t)j] = j;
    for (int i = 1; i <= a.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[(std::size_t)j];
            row[(std::size_t)j] = std::min({above + 1, row[(std::size_t)j - 1] + 1,
                                            diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[(std::size_t)b.length()];
}
} // namespace

GrooveChoice::Result GrooveChoice::fromFile(const juce::File& file)
{
    auto learned = GrooveLearner::learn(file);
    if (!learned.groove)
        return {nullptr, "no groove learned from " + file.getFileName() + ": " + learned.problem};
    // The learned groove is moved into a shared const object, so later holders share it without
    // copying.
    return {std::make_shared<const Groove>(std::move(*learned.groove)), {}};
}

GrooveChoice::Result GrooveChoice::fromName(const juce::String& name, const GroovePool& pool)
{
    if (auto groove = GrooveLibrary::find(name))
        return {groove, {}};
    const auto pooled = pool.list();
    for (const auto& entry : pooled)
        if (entry.groove->name.equalsIgnoreCase(name.trim()))
            return {entry.groove, {}};

    // Names a typing slip away, or that hold what was typed.
    juce::StringArray names;
    for (const auto& groove : GrooveLibrary::all())
        names.add(groove->name);
    // addIfNotAlreadyThere keeps a pool groove that shares a library name from being suggested
    // twice.
    for (const auto& entry : pooled)
        names.addIfNotAlreadyThere(entry.groove->name);
    const auto typed = name.trim().toLowerCase();
    juce::StringArray close;
    for (const auto& candidate : names)
    {
        const auto lower = candidate.toLowerCase();
        // An empty typed name skips the substring test, since every name contains it. The allowed
        // edits grow with length: "shufle" (6 characters) allows 2, and a 12-character name allows
        // 3.
        if ((typed.isNotEmpty() && lower.contains(typed)) ||
            editDistance(typed, lower) <= std::max(2, typed.length() / 4))
            close.add("\"" + candidate + "\"");
    }
    return {nullptr, "no groove file or groove named \"" + name + "\"" +
                         (close.isEmpty() ? juce::String(" (see --list-grooves)")
                                          : "; close names: " + close.joinIntoString(", "))};
}

juce::String GrooveChoice::listText(const GroovePool& pool)
{
    juce::String text = "library:\n";
    for (const auto& groove : GrooveLibrary::all())
        text << "  " << groove->name << "\n";
    const auto pooled = pool.list();
    text << "pool (" << pool.getFolder().getFullPathName() << "):\n";
    if (pooled.empty())
        text << "  (empty)\n";
    for (const auto& entry : pooled)
        text << "  " << entry.groove->name << "\n";
    return text;
}
