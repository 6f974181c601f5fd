/*
 * Checks that a learned groove travels through the processor's saved state block and that a block
 * carrying a tampered groove is refused. The helpers learn a swung groove from a generated
 * performance, save a processor's state into a block, and convert between blocks and XML, so a
 * test can edit the groove element before the block is read back. A logger swap captures what the
 * processor logs while it reads a block. Each test and each case builds its own processors, so
 * nothing carries over between them.
 */
#include "groove/GrooveXml.h"
#include "helpers/PerformanceFile.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using audio_plugin::AudioPluginAudioProcessor;

namespace
{
std::shared_ptr<const Groove> swungGroove()
{
    // Eighths swung 2:1, as in the learner's tests; EXPECT_TRUE is used because gtest's ASSERT
    // macros only work in functions returning void.
    auto learned = eighths(4, 1.0 / 6.0).learn();
    EXPECT_TRUE(learned.groove.has_value()) << learned.problem;
    return std::make_shared<const Groove>(std::move(*learned.groove));
}

juce::MemoryBlock saved(AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// The parameters' XML of a saved block, for editing.
std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
}

juce::MemoryBlock blockOf(const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}

// Installs itself as the current logger for its lifetime and puts the previous one back
// afterwards, so only lines logged inside its scope are caught; lines are joined with newlines so
// a test can search them all with contains.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() : previous(juce::Logger::getCurrentLogger()) { setCurrentLogger(this); }
    ~CapturingLogger() override { setCurrentLogger(previous); }
    void logMessage(const juce::String& message) override { lines << message << "\n"; }
    juce::Logger* previous;
    juce::String lines;
};
} // namespace

// The learned groove travels in the state as its tables: it comes back equal
// in a fresh processor, the parameters with it; a block without one (an
// earlier release's) goes back to the built-in groove.
TEST(GrooveState, ALearnedGrooveSurvivesTheState)
{
    AudioPluginAudioProcessor source;
    source.getState().groove.set(swungGroove());
    // Set before saving so the test can also show that parameters come back alongside the groove.
    source.getState().apvts.getParameter("intensity")->setValueNotifyingHost(0.5f);
    const auto block = saved(source);

    AudioPluginAudioProcessor restored;
    restored.setStateInformation(block.getData(), (int)block.getSize());
    const auto groove = restored.getState().groove.get();
    ASSERT_NE(groove, nullptr);
    // Compared by value: the restored processor builds its own object from the block's tables.
    EXPECT_EQ(*groove, *source.getState().groove.get());
    EXPECT_EQ(groove->name, "performance");
    EXPECT_FLOAT_EQ(restored.getState().apvts.getParameter("intensity")->getValue(), 0.5f);
    // The parameters' tree holds no trace of it, so it is saved once.
    EXPECT_FALSE(restored.getState().apvts.state.getChildWithName(GrooveXml::tag).isValid());
    // Saving the restored processor must give as many children as the first block; a groove
    // written both from the tree and on its own would add one.
    EXPECT_EQ(xmlOf(saved(restored))->getNumChildElements(), xmlOf(block)->getNumChildElements());

    // A file's name may hold any character: the block stays one the
    // processor reads back.
    auto named = *swungGroove();
    // UTF-8 with multi-byte characters, XML-special characters, a tab and a newline, all of which
    // must survive writing and reading.
    named.name = juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f"
                                        "e \"<&>\" \t\n\xf0\x9f\xa5\x81 take");
    source.getState().groove.set(std::make_shared<const Groove>(named));
    const auto namedBlock = saved(source);
    AudioPluginAudioProcessor other;
    other.setStateInformation(namedBlock.getData(), (int)namedBlock.getSize());
    ASSERT_NE(other.getState().groove.get(), nullptr);
    EXPECT_EQ(other.getState().groove.get()->name, named.name);

    // Removing the groove element gives a block like one with no groove in it.
    auto without = xmlOf(block);
    without->deleteAllChildElementsWithTagName(GrooveXml::tag);
    const auto builtIn = blockOf(*without);
    restored.setStateInformation(builtIn.getData(), (int)builtIn.getSize());
    // The processor held a groove before this read, so null here shows that such a block clears it
    // and falls back to the built-in groove.
    EXPECT_EQ(restored.getState().groove.get(), nullptr);
}

// A groove in a state block is checked as a file would be: one that is out of
// range or malformed is refused and logged, and the groove in use stays.
TEST(GrooveState, HostileGroovesAreRefused)
{
    AudioPluginAudioProcessor source;
    source.getState().groove.set(swungGroove());
    const auto good = saved(source);

    // Each case edits a fresh copy of the good block's groove element, so one case's edits never
    // reach the next.
    const auto withGroove = [&](const std::function<void(juce::XmlElement&)>& change)
    {
        auto xml = xmlOf(good);
        change(*xml->getChildByName(GrooveXml::tag));
        return blockOf(*xml);
    };
    const auto meter = [](juce::XmlElement& groove) { return groove.getChildByName("METER"); };
    // Steps are stored as flat space-separated triples; token 1 is the first step's velocity, and
    // the NaN case uses token 2, its timing.
    const auto stepsWith = [](const juce::String& replacement)
    {
        return [replacement](juce::XmlElement& groove)
        {
            auto* m = groove.getChildByName("METER");
            auto steps = juce::StringArray::fromTokens(m->getStringAttribute("steps"), " ", "");
            steps.set(1, replacement);
            m->setAttribute("steps", steps.joinIntoString(" "));
        };
    };
    // Each case pairs an edit with a fragment that must appear in the logged reason.
    const struct
    {
        const char* name;
        std::function<void(juce::XmlElement&)> change;
        const char* reason;
    } cases[] = {
        {"velocity far out", stepsWith("1e300"), "out of range"},
        {"timing NaN",
         [](juce::XmlElement& g)
         {
             auto* m = g.getChildByName("METER");
             auto steps = juce::StringArray::fromTokens(m->getStringAttribute("steps"), " ", "");
             steps.set(2, "nan");
             m->setAttribute("steps", steps.joinIntoString(" "));
         },
         "out of range"},
        {"a word for a number", stepsWith("loud"), "not three numbers"},
        {"a huge exponent", stepsWith("1e9999999999"), "not three numbers"},
        {"steps missing", [&](juce::XmlElement& g) { meter(g)->setAttribute("steps", "1 0 0"); },
         "wrong number of steps"},
        {"steps too many",
         [&](juce::XmlElement& g)
         { meter(g)->setAttribute("steps", meter(g)->getStringAttribute("steps") + " 1 0 0"); },
         "too many steps"},
        {"a meter of 0 beats", [&](juce::XmlElement& g) { meter(g)->setAttribute("numerator", 0); },
         "cannot hold"},
        {"a meter of 1/3", [&](juce::XmlElement& g) { meter(g)->setAttribute("denominator", 3); },
         "cannot hold"},
        {"the meter twice",
         [&](juce::XmlElement& g) { g.addChildElement(new juce::XmlElement(*meter(g))); }, "twice"},
        {"no meter", [](juce::XmlElement& g) { g.deleteAllChildElements(); }, "no meter"},
        {"a stranger element", [](juce::XmlElement& g) { g.createNewChildElement("SCRIPT"); },
         "not a meter"},
        {"tempo zero", [](juce::XmlElement& g) { g.setAttribute("bpm", "0"); }, "tempo"},
        {"a name of a megabyte",
         [](juce::XmlElement& g)
         { g.setAttribute("name", juce::String::repeatedString("x", 300)); },
         "name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioPluginAudioProcessor processor;
        // A new groove per case, so the check below compares pointers: a refused block must leave
        // this exact object in use, not an equal copy.
        const auto inUse = swungGroove();
        processor.getState().groove.set(inUse);
        const auto block = withGroove(c.change);
        // Created after the block is built, so it captures only what setStateInformation logs.
        CapturingLogger capture;
        processor.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_EQ(processor.getState().groove.get(), inUse);
        EXPECT_TRUE(capture.lines.contains("State block's groove refused: ")) << capture.lines;
        EXPECT_TRUE(capture.lines.contains(c.reason)) << capture.lines;
    }
}
