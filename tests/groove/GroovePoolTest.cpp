#include "groove/GroovePool.h"
#include "groove/GrooveXml.h"

#include <gtest/gtest.h>

namespace
{
Groove grooveNamed(const juce::String& name, double push)
{
    Groove groove;
    groove.name = name;
    auto& meter = groove.meters.emplace_back();
    meter.steps.resize((std::size_t)Groove::stepsPerBar(4, 4));
    meter.steps[2] = {3, 4.5, push};
    return groove;
}

struct CapturedLog : juce::Logger
{
    juce::StringArray lines;
    CapturedLog() { juce::Logger::setCurrentLogger(this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
};
} // namespace

// A groove kept by one instance is listed by another; it is replaced by one
// of the same name and removed; its name never picks the folder.
TEST(GroovePool, KeptListedReplacedAndRemoved)
{
    const auto folder = juce::File::createTempFile("pool");
    const GroovePool first(folder), second(folder);
    EXPECT_TRUE(second.list().empty());

    ASSERT_TRUE(first.add(grooveNamed("lazy hats", 0.02)));
    ASSERT_TRUE(first.add(grooveNamed("../../escape \"quoted\" <b>", 0.01)));
    auto listed = second.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].groove->name, "../../escape \"quoted\" <b>");
    EXPECT_EQ(*listed[1].groove, grooveNamed("lazy hats", 0.02));
    for (const auto& entry : listed)
        EXPECT_EQ(entry.file.getParentDirectory(), folder);

    ASSERT_TRUE(first.add(grooveNamed("lazy hats", -0.03)));
    ASSERT_NE(second.find("LAZY HATS"), nullptr);
    EXPECT_DOUBLE_EQ(second.find("lazy hats")->meters[0].steps[2].timing, -0.03);

    EXPECT_TRUE(second.remove("lazy hats"));
    EXPECT_FALSE(second.remove("lazy hats"));
    EXPECT_EQ(first.find("lazy hats"), nullptr);
    EXPECT_EQ(first.list().size(), 1u);
    folder.deleteRecursively();
}

// Broken and hostile files in the folder are skipped with a line in the log;
// the good ones are still listed.
TEST(GroovePool, BrokenFilesAreSkipped)
{
    const auto folder = juce::File::createTempFile("pool");
    const GroovePool pool(folder);
    ASSERT_TRUE(pool.add(grooveNamed("good", 0.01)));
    // A step 9 quarter notes late: out of any groove's range.
    const auto outOfRange =
        GrooveXml::toXml(grooveNamed("bad step", 0.0))->toString().replace("3 4.5 0", "3 4.5 9");
    const struct
    {
        const char* file;
        juce::String text;
    } broken[] = {
        {"garbage.groove", "\x01\x02 not xml at all"},
        {"empty.groove", ""},
        {"other.groove", "<PLUGIN name=\"x\"/>"},
        // The framework's reader would never return from this one.
        {"hang.groove", "<GROOVE name=\"h\"><?p?>x</GROOVE>"},
        {"deep.groove", juce::String::repeatedString("<a>", 5000)},
        {"range.groove", outOfRange},
        {"huge.groove", juce::String::repeatedString(" ", (int)GroovePool::maxFileBytes + 1)},
    };
    for (const auto& [name, text] : broken)
        folder.getChildFile(name).replaceWithText(text);

    CapturedLog log;
    const auto listed = pool.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].groove->name, "good");
    for (const auto& [name, text] : broken)
    {
        const auto line = "Groove pool: skipped " + juce::String(name);
        EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                                [&](const juce::String& l) { return l.startsWith(line); }))
            << name;
    }
    folder.deleteRecursively();
}

// The folder follows XDG_DATA_HOME when it is an absolute path.
TEST(GroovePool, FolderFollowsXdgDataHome)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    EXPECT_EQ(GroovePool::defaultFolder(), home.getChildFile(".local/share/orvanthe/grooves"));
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(GroovePool::defaultFolder(), juce::File("/srv/data/orvanthe/grooves"));
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(GroovePool::defaultFolder(), home.getChildFile(".local/share/orvanthe/grooves"));
    unsetenv("XDG_DATA_HOME");
}
