/*
 * Tests how the processor saves and restores its state block: a four-byte magic and a four-byte
 * little-endian length around XML of the parameters, optionally followed by a tagged section
 * holding the take as a Standard MIDI File. Restores are fed partial, out-of-range, damaged and
 * malformed input, which must leave the parameters in range, notify observers once after an
 * accepted restore and not at all after a refused one, and log why a block or take was refused. A
 * restore from another thread must notify on the message thread, and a take over the file limit is
 * left out of the saved block.
 */
#include "helpers/MessagePump.h"
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/TakeBuilder.h"
#include "helpers/TestData.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBlockCheck.h"
#include "recording/TakeFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using audio_plugin::AudioPluginAudioProcessor;

namespace
{
// Counts notifications; onMessageThread turns false for good once any call arrives off the message
// thread, so one stray call is enough to fail a check.
struct CountingObserver : IStateObserver
{
    void onStateChange() override
    {
        ++count;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    int count = 0;
    bool onMessageThread = true;
};

struct Values
{
    float intensity, timing, randomness;
    int type;
};

// Reads the live values in their own units, as restores and host changes leave them.
Values valuesOf(AudioPluginAudioProcessor& processor)
{
    auto& s = processor.getState();
    return {s.intensity->load(), s.timing->load(), s.randomness->load(),
            s.getSelectedHumanizerType()};
}

void expectValues(AudioPluginAudioProcessor& processor, Values expected)
{
    const auto actual = valuesOf(processor);
    EXPECT_FLOAT_EQ(actual.intensity, expected.intensity);
    EXPECT_FLOAT_EQ(actual.timing, expected.timing);
    EXPECT_FLOAT_EQ(actual.randomness, expected.randomness);
    EXPECT_EQ(actual.type, expected.type);
}

// Sets a parameter in its own units by converting to the normalised value a host would send.
void set(AudioPluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getState().apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Wraps XML text in the framework's binary header, giving the block shape setStateInformation
// expects.
juce::MemoryBlock blockFromXml(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xmlText), block);
    return block;
}

// The parameter defaults, which every refused block must leave untouched.
const Values defaults{1.8f, 0.9f, 0.0f, 1};

// Collects every log line so a test can check the refusal reason; it is installed only around one
// call and then replaced by the previous logger.
struct CapturingLogger : juce::Logger
{
    void logMessage(const juce::String& message) override { lines << message << "\n"; }
    juce::String lines;
};
} // namespace

TEST(StateInformation, FreshBlockHoldsTheParameters)
{
    AudioPluginAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation(block);

    // More than the eight header bytes, so the block holds text after the magic and length.
    ASSERT_GT(block.getSize(), 8u);
    EXPECT_EQ(std::memcmp(block.getData(), "VC2!", 4), 0);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Orvanthe");
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        ids.add(child->getStringAttribute("id"));
    }
    // Sorted so the check does not depend on the order the parameters are written in.
    ids.sort(false);
    EXPECT_EQ(ids, juce::StringArray({"intensity", "liveTiming", "randomness", "timing", "type"}));
}

TEST(StateInformation, RoundTripsIntoAFreshProcessor)
{
    AudioPluginAudioProcessor source;
    set(source, "intensity", 3.0f);
    set(source, "timing", 0.5f);
    set(source, "randomness", 1.25f);
    set(source, "type", 2.0f);
    juce::MemoryBlock block;
    source.getStateInformation(block);

    AudioPluginAudioProcessor target;
    CountingObserver observer;
    target.getState().addObserver(&observer);
    // Four parameters change, but the observer is told once, for the restore as a whole.
    target.setStateInformation(block.getData(), (int)block.getSize());
    expectValues(target, {3.0f, 0.5f, 1.25f, 2});
    EXPECT_EQ(observer.count, 1);
    target.getState().removeObserver(&observer);
}

TEST(StateInformation, PartialAndOutOfRangeBlocks)
{
    const struct
    {
        const char* xml;
        Values expected;
    } cases[] = {
        // timing missing: it keeps the value it had (0.5 set below)
        {R"(<Orvanthe><PARAM id="intensity" value="2"/><PARAM id="randomness" value="1"/><PARAM id="type" value="3"/></Orvanthe>)",
         {2.0f, 0.5f, 1.0f, 3}},
        {R"(<Orvanthe><PARAM id="type" value="7"/></Orvanthe>)", {1.8f, 0.5f, 0.0f, 3}},
        {R"(<Orvanthe><PARAM id="intensity" value="1e30"/></Orvanthe>)", {5.0f, 0.5f, 0.0f, 1}},
        // non-numeric reads as 0 and is clamped
        {R"(<Orvanthe><PARAM id="type" value="abc"/><PARAM id="timing" value="x"/></Orvanthe>)",
         {1.8f, 0.0f, 0.0f, 1}},
        // NaN would poison the parameter: the setting is kept
        {R"(<Orvanthe><PARAM id="timing" value="nan"/><PARAM id="intensity" value="inf"/></Orvanthe>)",
         {1.8f, 0.5f, 0.0f, 1}},
        // exponents the framework's number reader would overflow on: huge
        // keeps the setting, tiny reads as 0
        {R"(<Orvanthe><PARAM id="timing" value="1e99999999999"/><PARAM id="intensity" value="2e-0000099999999999"/></Orvanthe>)",
         {0.0f, 0.5f, 0.0f, 1}},
        // letter case of the root does not matter; unknown ids are ignored
        {R"(<ORVANTHE><PARAM id="intensity" value="4"/><PARAM id="bogus" value="4"/></ORVANTHE>)",
         {4.0f, 0.5f, 0.0f, 1}},
    };
    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        set(processor, "timing", 0.5f);
        const auto block = blockFromXml(c.xml);
        processor.setStateInformation(block.getData(), (int)block.getSize());
        SCOPED_TRACE(c.xml);
        expectValues(processor, c.expected);

        // Whatever letter case the block's root used, saving again writes the canonical root tag.
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getTagName(), "Orvanthe");
    }
}

TEST(StateInformation, BadBlocksChangeNothingAndNotifyNobody)
{
    // Each block below is broken in its own way: empty, XML without the binary header, a foreign
    // root, a zeroed length field, a character overwritten in the XML text, and the header alone.
    const juce::String plainXml = R"(<Orvanthe><PARAM id="intensity" value="4"/></Orvanthe>)";
    auto foreign = blockFromXml(R"(<Other><PARAM id="intensity" value="4"/></Other>)");
    auto valid = blockFromXml(plainXml);
    auto zeroLength = valid;
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    auto badXml = valid;
    static_cast<char*>(badXml.getData())[9] = '!';

    const std::vector<juce::MemoryBlock> blocks = {
        {},      juce::MemoryBlock(plainXml.toRawUTF8(), plainXml.getNumBytesAsUTF8()),
        foreign, zeroLength,
        badXml,  juce::MemoryBlock(valid.getData(), 8),
    };
    for (const auto& block : blocks)
    {
        AudioPluginAudioProcessor processor;
        CountingObserver observer;
        processor.getState().addObserver(&observer);
        processor.setStateInformation(block.getData(), (int)block.getSize());
        // A null pointer with size zero is also passed each time and must change nothing either.
        processor.setStateInformation(nullptr, 0);
        expectValues(processor, defaults);
        EXPECT_EQ(observer.count, 0);
        processor.getState().removeObserver(&observer);
    }
}

TEST(StateInformation, RestoreKeepsTheTake)
{
    AudioPluginAudioProcessor processor;
    // A parameters-only block carries no take section, and restoring it leaves the current notes
    // as they were.
    processor.getState().notes = {NoteInfo{0.0, 60, 1.0, 100, 1.0}};
    const auto block = blockFromXml(R"(<Orvanthe><PARAM id="intensity" value="4"/></Orvanthe>)");
    processor.setStateInformation(block.getData(), (int)block.getSize());
    EXPECT_EQ(processor.getState().notes.size(), 1u);
}

TEST(StateInformation, RestoreOffTheMessageThreadNotifiesOnTheMessageThread)
{
    AudioPluginAudioProcessor processor;
    CountingObserver observer;
    processor.getState().addObserver(&observer);
    const auto block = blockFromXml(R"(<Orvanthe><PARAM id="intensity" value="4"/></Orvanthe>)");

    // The restore runs to completion on another thread; the observer must not be called from
    // there, only later when the message loop is pumped.
    std::thread host([&] { processor.setStateInformation(block.getData(), (int)block.getSize()); });
    host.join();
    EXPECT_EQ(observer.count, 0);
    EXPECT_TRUE(pumpUntil([&] { return observer.count == 1; }));
    EXPECT_TRUE(observer.onMessageThread);
    EXPECT_FLOAT_EQ(processor.getState().intensity->load(), 4.0f);
    processor.getState().removeObserver(&observer);
}

TEST(StateInformation, RandomAndMutatedBlocksNeverBreakTheParameters)
{
    AudioPluginAudioProcessor source;
    juce::MemoryBlock valid;
    source.getStateInformation(valid);

    AudioPluginAudioProcessor processor;
    // A fixed seed makes the 3000 iterations repeat exactly, so a failure can be reproduced.
    std::mt19937 random(1234);
    auto& state = processor.getState();
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        juce::MemoryBlock block;
        // The four kinds of damage take turns, so each is tried 750 times.
        switch (iteration % 4)
        {
        case 0: // random bytes, sometimes with the right magic
            block.setSize(random() % 64);
            for (size_t i = 0; i < block.getSize(); ++i)
                block[i] = (char)random();
            // The magic is written only into blocks longer than eight bytes, so the length field
            // is present too.
            if (block.getSize() > 8 && random() % 2 == 0)
                std::memcpy(block.getData(), "VC2!", 4);
            break;
        case 1: // flipped bytes
            block = valid;
            // One to four random bytes of the valid block are overwritten.
            for (int flips = 1 + (int)(random() % 4); flips > 0; --flips)
                block[random() % block.getSize()] = (char)random();
            break;
        case 2: // truncated
            // Any length from 0 up to one byte short of the full block.
            block = juce::MemoryBlock(valid.getData(), random() % valid.getSize());
            break;
        default: // lengthened, with a length field that may lie
            block = valid;
            block.append("garbage<>\"'&", 12);
            if (random() % 2 == 0)
            {
                // Writes a random little-endian length over bytes 4 to 7, which may claim more or
                // less than the block holds.
                const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32)random());
                std::memcpy(static_cast<char*>(block.getData()) + 4, &length, 4);
            }
            break;
        }
        processor.setStateInformation(block.getData(), (int)block.getSize());

        // After any block, accepted or not, every continuous parameter must be finite and within 0
        // to 5, and the type within 1 to 3.
        for (auto* value : {state.intensity, state.timing, state.randomness})
        {
            const float v = value->load();
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 5.0f);
        }
        ASSERT_GE(state.getSelectedHumanizerType(), 1);
        ASSERT_LE(state.getSelectedHumanizerType(), 3);
    }
}

namespace
{
// A block with the framework's header around any text, as a host would pass it.
juce::MemoryBlock blockFromText(const juce::String& text)
{
    juce::MemoryBlock block;
    const auto utf8 = text.toStdString();
    // The length counts the text plus its terminating zero; text of 10 bytes gives a length of 11
    // and a block of 19 bytes.
    const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32)(utf8.size() + 1));
    block.append("VC2!", 4);
    block.append(&length, 4);
    block.append(utf8.c_str(), utf8.size() + 1);
    return block;
}

// Builds the root with depth nested empty elements inside it, so the document is depth + 1 levels
// deep and each level adds seven characters.
juce::String nested(int depth)
{
    juce::String open, close;
    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }
    return "<Orvanthe>" + open + close + "</Orvanthe>";
}
} // namespace

// Blocks that cannot be ours are refused before the framework's reader sees
// them: nothing changes, nobody is notified, and the log says why. A block
// 200,000 elements deep used to overflow the stack inside that reader.
TEST(StateInformation, HostileBlocksAreRefusedAndLogged)
{
    // These 33 characters repeated 3000 times make about 99,000 characters, well over the 65536
    // the log names.
    const juce::String param = R"(<PARAM id="intensity" value="4"/>)";
    juce::String huge = "<Orvanthe>";
    for (int i = 0; i < 3000; ++i)
        huge << param;
    huge << "</Orvanthe>";

    // nested(16) is the root plus 16 levels, 17 in all; the 200,000-deep case is refused with the
    // size reason, as seven characters per level make about 1.4 million characters.
    const struct
    {
        const char* name;
        juce::String text;
        const char* reason;
    } cases[] = {
        {"200,000 levels deep", nested(200000), "more than 65536"},
        {"17 levels deep", nested(16), "nest deeper than 16"},
        {"huge", huge, "more than 65536"},
        {"entity declaration",
         R"(<?xml version="1.0"?><!DOCTYPE Orvanthe [<!ENTITY x "4">]><Orvanthe><PARAM id="intensity" value="&x;"/></Orvanthe>)",
         "declaration"},
        {"attribute name starting with a digit",
         R"(<Orvanthe><PARAM 1d="intensity" value="4"/></Orvanthe>)", "attribute name"},
        {"element name starting with a dash",
         R"(<Orvanthe><-PARAM id="intensity" value="4"/></Orvanthe>)", "element name"},
        {"element name starting with a dot",
         R"(<.Orvanthe><PARAM id="intensity" value="4"/></.Orvanthe>)", "element name"},
        {"unquoted value", R"(<Orvanthe><PARAM id="intensity" value=4/></Orvanthe>)", "not quoted"},
        {"another product", R"(<Other><PARAM id="intensity" value="4"/></Other>)",
         "another product"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioPluginAudioProcessor processor;
        CountingObserver observer;
        processor.getState().addObserver(&observer);
        const auto block = blockFromText(c.text);
        CapturingLogger capture;
        // The previous logger is put back straight after the call, so only this restore's lines
        // are captured and later tests keep their logger.
        auto* previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger(&capture);
        processor.setStateInformation(block.getData(), (int)block.getSize());
        juce::Logger::setCurrentLogger(previous);
        expectValues(processor, defaults);
        EXPECT_EQ(observer.count, 0);
        processor.getState().removeObserver(&observer);
        // Every refusal line starts with the same prefix, followed by a reason such as those
        // listed in the cases.
        EXPECT_TRUE(capture.lines.startsWith("State block refused: ") &&
                    capture.lines.contains(c.reason))
            << capture.lines;
    }

    // Within the bounds, a valid block with comments, other elements and
    // single quotes is still read.
    AudioPluginAudioProcessor processor;
    // Single quotes, a comment, the XML declaration and an unknown element with a child all pass
    // the checks, and the parameter is read.
    const auto block = blockFromText(
        R"(<?xml version="1.0"?><!-- saved --><Orvanthe><PARAM id='intensity' value='4'/><Extra><a/></Extra></Orvanthe>)");
    processor.setStateInformation(block.getData(), (int)block.getSize());
    EXPECT_FLOAT_EQ(processor.getState().intensity->load(), 4.0f);
}

// A block found by fuzzing: a processing instruction followed by text inside
// the root made the framework's XML reader loop forever, hanging a host at
// load. It is refused, and the restore returns.
TEST(StateInformation, ProcessingInstructionInsideAnElementIsRefused)
{
    juce::MemoryBlock block;
    ASSERT_TRUE(testData("state-hang-minimal.bin").loadFileAsData(block));
    // findProblem returns an empty string for an acceptable block and otherwise a description of
    // the problem.
    EXPECT_TRUE(StateBlockCheck::findProblem(block.getData(), (int)block.getSize())
                    .contains("processing instruction"));

    // On a thread of its own, so a regression fails here instead of hanging
    // the suite (the thread and its processor are then left behind).
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    // The flag and a copy of the block are owned by the thread itself, so both stay valid if the
    // test gives up and returns first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread(
        [restoring = processor.get(), done, block]
        {
            restoring->setStateInformation(block.getData(), (int)block.getSize());
            done->store(true);
        })
        .detach();
    // Waits at most 500 × 10 ms, about five seconds, for the restore to return.
    for (int i = 0; i < 500 && !done->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done->load())
    {
        // The processor is given up rather than destroyed, since the detached thread may still be
        // using it.
        processor.release();
        FAIL() << "the restore did not return";
    }
    expectValues(*processor, defaults);

    // The declaration before the root stays allowed.
    const auto declared = blockFromText(
        R"(<?xml version="1.0"?><Orvanthe><PARAM id="intensity" value="4"/></Orvanthe>)");
    EXPECT_EQ(StateBlockCheck::findProblem(declared.getData(), (int)declared.getSize()), "");
}

// A block saved by the release before the LV2 parameters became control
// ports (taken from an LV2 session state of that release): it loads with the
// settings it was saved with.
TEST(StateInformation, ABlockFromTheEarlierReleaseLoadsItsSettings)
{
    juce::MemoryBlock block;
    ASSERT_TRUE(testData("state-block-before-ports.bin").loadFileAsData(block));
    AudioPluginAudioProcessor processor;
    processor.setStateInformation(block.getData(), (int)block.getSize());
    expectValues(processor, {2.48f, 1.3f, 0.7f, 3});
    EXPECT_TRUE(processor.getState().notes.empty()); // it held no take
}

namespace
{
// A processor with a take: a played drum bar with a controller, Randomness
// on, so the take's positions are not whole ticks.
struct TakeSource
{
    TakeSource()
    {
        // These two settings are what the restored processor is later expected to carry, with
        // timing and type at their defaults.
        harness.setParameter("randomness", 2.5f);
        harness.setParameter("intensity", 3.0f);
        harness.playHead.playing(true);
        for (int block = 0; block < 200; ++block)
        {
            MidiBuilder midi;
            // A note-on every ten blocks gives 20 notes over 200 blocks, matching the count
            // checked later; the matching note-off comes four blocks on, with note numbers cycling
            // through seven values from 36.
            if (block % 10 == 0)
                midi.add(MidiBuilder::noteOn(36 + block % 7, 100, 10), 17);
            if (block % 10 == 4)
                midi.add(MidiBuilder::noteOff(36 + (block - 4) % 7, 10), 3);
            if (block == 50)
                midi.add(MidiBuilder::cc(64, 127, 2), 100);
            // Each block advances by its length in quarter notes, and the bar start is the
            // position rounded down to a multiple of 4.
            harness.playHead.ppq(block * harness.blockLengthInQuarterNotes())
                .lastBarStart(std::floor(block * harness.blockLengthInQuarterNotes() / 4) * 4);
            harness.run(midi.buffer);
        }
        // The stop is delivered in a block of its own before the harness settles.
        harness.playHead.playing(false);
        harness.run({});
        harness.settle();
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        harness.processor.getStateInformation(block);
        return block;
    }

    ProcessorHarness harness;
};

// Renders the state's notes as the MIDI file a drag would produce, so two states can be compared
// byte for byte.
std::vector<juce::uint8> dragBytes(State& state)
{
    return bytesOf(MidiFileFactory(state).createMidiFile(state.notes));
}
} // namespace

// The take outlives the session: saved with the parameters, restored into a
// new instance with the same notes, and dragged out as the same bytes.
TEST(StateInformation, TheTakeIsSavedAndRestored)
{
    TakeSource source;
    auto& played = source.harness.processor.getState();
    ASSERT_EQ(played.notes.size(), 20u);
    const auto block = source.save();

    AudioPluginAudioProcessor restored;
    CountingObserver observer;
    restored.getState().addObserver(&observer);
    restored.setStateInformation(block.getData(), (int)block.getSize());
    // Parameters and take together still cause a single notification.
    EXPECT_EQ(observer.count, 1);
    expectValues(restored, {3.0f, 0.9f, 2.5f, 1});
    EXPECT_EQ(restored.getState().notes.size(), 20u);
    EXPECT_EQ(dragBytes(restored.getState()), dragBytes(played));

    // Saved again, it is the same block.
    juce::MemoryBlock again;
    restored.getStateInformation(again);
    // Saving the restored state must reproduce the block exactly, which also shows the fractional
    // positions survived.
    EXPECT_EQ(again, block);
    restored.getState().removeObserver(&observer);

    // Off the message thread, the take is published on it.
    AudioPluginAudioProcessor later;
    std::thread host([&] { later.setStateInformation(block.getData(), (int)block.getSize()); });
    host.join();
    // The take appears only once the message loop runs, since it is published on the message
    // thread.
    EXPECT_TRUE(pumpUntil([&] { return !later.getState().notes.empty(); }));
    EXPECT_EQ(dragBytes(later.getState()), dragBytes(played));

    // Without a take the block is the parameters' alone.
    AudioPluginAudioProcessor fresh;
    juce::MemoryBlock plain;
    fresh.getStateInformation(plain);
    // With no take section, the length field plus 9 accounts for the whole block, so nothing
    // follows the parameters.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(plain.getData()) + 4) + 9,
              plain.getSize());
    // Such a block (all this release wrote) restores with an empty strip.
    AudioPluginAudioProcessor current;
    current.setStateInformation(plain.getData(), (int)plain.getSize());
    EXPECT_TRUE(current.getState().notes.empty());
}

// A take section that is not what we write is refused, quickly and with a log
// line; the parameters before it still load and the current take stays.
TEST(StateInformation, HostileTakesAreRefused)
{
    TakeSource source;
    const auto good = source.save();
    // parametersSize gives where the parameter part ends; the take section follows, with 8 bytes
    // of tag and length before the file.
    const auto parameters =
        (std::size_t)StateBlockCheck::parametersSize(good.getData(), (int)good.getSize());
    const auto* takeBytes = static_cast<const juce::uint8*>(good.getData()) + parameters + 8;
    const auto takeSize = good.getSize() - parameters - 8;

    const auto withSection = [&](const std::vector<juce::uint8>& section)
    {
        juce::MemoryBlock block(good.getData(), parameters);
        block.append(section.data(), section.size());
        return block;
    };
    const auto withTake = [&](std::vector<juce::uint8> file, std::int64_t declared = -1)
    {
        // The section is a four-byte tag, a little-endian length, then the file; declared
        // overrides the length so it can disagree with the file.
        std::vector<juce::uint8> section{'O', 'R', 'V', 'T'};
        const auto length = (juce::uint32)(declared >= 0 ? declared : (std::int64_t)file.size());
        for (int i = 0; i < 4; ++i)
            section.push_back((juce::uint8)(length >> (8 * i)));
        section.insert(section.end(), file.begin(), file.end());
        return withSection(section);
    };
    const std::vector<juce::uint8> file(takeBytes, takeBytes + takeSize);
    auto truncated = file;
    truncated.resize(file.size() / 2);
    auto brokenLength = file;
    // Byte 20 lies in the track chunk's big-endian length, which in a single-track Standard MIDI
    // File occupies offsets 18 to 21.
    brokenLength[20] = 0x7F; // the track claims more than the file holds
    // The file with events put before its end, the track's length mended.
    const auto withEvents = [&](std::initializer_list<juce::uint8> events)
    {
        auto changed = file;
        // Events go in before the last four bytes, the end-of-track event with its delta, and the
        // track length is recomputed as the size less the 22 bytes of file and track headers.
        changed.insert(changed.end() - 4, events);
        const auto length = (juce::uint32)(changed.size() - 22);
        for (int i = 0; i < 4; ++i)
            changed[(std::size_t)(18 + i)] = (juce::uint8)(length >> (8 * (3 - i)));
        return changed;
    };
    // One byte over the limit, starting with the valid file so that only the size is wrong.
    std::vector<juce::uint8> enormous(TakeFile::maxBytes + 1, 0);
    std::memcpy(enormous.data(), file.data(), file.size());

    // Each reason is a fragment of the log line: a damaged section for bad framing, a track length
    // that disagrees with the file, event kinds a take never has, a delta beyond a day, events
    // after the end, the size limit, or a file of another format.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        const char* reason;
    } cases[] = {
        {"truncated section", withTake(file, (std::int64_t)file.size() + 100), "damaged"},
        {"wrong magic", withSection({'X', 'X', 'X', 'X', 0, 0, 0, 0}), "damaged"},
        {"a few stray bytes", withSection({1, 2, 3}), "damaged"},
        {"truncated file", withTake(truncated), "its track is"},
        {"track longer than the file", withTake(brokenLength), "its track is"},
        {"a system common byte", withTake(withEvents({0x00, 0xF4})), "never has"},
        {"a text event", withTake(withEvents({0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c'})),
         "never has"},
        {"a delta of days", withTake(withEvents({0xFF, 0xFF, 0xFF, 0x7F, 0x99, 36, 90})),
         "24 hours"},
        {"events after the end", withTake(withEvents({0x00, 0xFF, 0x2F, 0x00})), "after its end"},
        {"enormous", withTake(enormous), "more than the limit of 8 MiB"},
        {"not MIDI", withTake({'R', 'I', 'F', 'F', 0, 0, 0, 0}), "not a Standard MIDI File"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioPluginAudioProcessor processor;
        // A one-note take is published first, so each case can show that the current take survives
        // the refused one.
        processor.getState().publishTake({{NoteInfo{0.0, 60, 1.0, 100, 1.0}}, {}, {}});
        const auto before = dragBytes(processor.getState());
        CapturingLogger capture;
        auto* previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger(&capture);
        processor.setStateInformation(c.block.getData(), (int)c.block.getSize());
        juce::Logger::setCurrentLogger(previous);
        // The parameters from the good block still load, though the take after them is refused.
        expectValues(processor, {3.0f, 0.9f, 2.5f, 1});
        EXPECT_EQ(dragBytes(processor.getState()), before);
        EXPECT_TRUE(capture.lines.contains("State block's take refused: ")) << capture.lines;
        EXPECT_TRUE(capture.lines.contains(c.reason)) << capture.lines;
    }
}

// A take whose file is over the limit is left out of the state whole (the
// parameters are saved), and the log says so once.
TEST(StateInformation, ATakeTooLargeToKeepIsLeftOut)
{
    AudioPluginAudioProcessor processor;
    Take take;
    take.notes = {NoteInfo{0.0, 60, 1.0, 100, 1.0}};
    // Each system exclusive message is 256 KiB including its start and end bytes, and one more
    // than fits in the limit is added, so the file exceeds it.
    std::vector<juce::uint8> sysex(256 * 1024, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    const auto count = (int)(TakeFile::maxBytes / sysex.size()) + 1;
    for (int i = 0; i < count; ++i)
        take.events.push_back(
            takeEvent(juce::MidiMessage(sysex.data(), (int)sysex.size()), i * 0.25));
    processor.getState().publishTake(std::move(take));
    ASSERT_GT(processor.getState().getTakeFile()->getSize(), TakeFile::maxBytes);
    set(processor, "intensity", 2.0f);

    CapturingLogger capture;
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger(&capture);
    juce::MemoryBlock block, again;
    processor.getStateInformation(block);
    // Saved twice to check that the blocks match and that the log line about the left-out take
    // appears only once.
    processor.getStateInformation(again);
    juce::Logger::setCurrentLogger(previous);

    // The parameter part fills the whole block, so no take section was written.
    EXPECT_EQ(StateBlockCheck::parametersSize(block.getData(), (int)block.getSize()),
              (int)block.getSize());
    EXPECT_EQ(block, again);
    EXPECT_EQ(capture.lines.indexOf("Take left out of the state"),
              capture.lines.lastIndexOf("Take left out of the state"));
    EXPECT_TRUE(capture.lines.contains("more than the limit of 8 MiB")) << capture.lines;

    AudioPluginAudioProcessor restored;
    restored.setStateInformation(block.getData(), (int)block.getSize());
    // The intensity set before saving comes back with the other defaults, and there is no take.
    expectValues(restored, {2.0f, 0.9f, 0.0f, 1});
    EXPECT_TRUE(restored.getState().notes.empty());
}
