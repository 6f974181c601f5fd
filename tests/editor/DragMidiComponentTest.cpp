/*
 * Tests the export of the current take as a MIDI file for dragging out of the plug-in: the file's
 * name and folder, guards on each drag gesture, the bytes written, clean-up after refused drags
 * and of old files, and the failure paths. The fixture replaces the component's two hooks.
 * startExternalDrag records the offered paths, notes whether the file already existed, keeps the
 * completion callback and returns dragStarts; readDragOutcome returns the outcome string. Each
 * test drives handleDrag with a distance in pixels and endGesture as the mouse-up, then calls the
 * stored completion itself to finish the drop.
 */
#include "editor/DragMidiComponent.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct DragFixture : ::testing::Test
{
    DragFixture()
    {
        // The component reads the processor's state, so a take set there by giveTake is seen on
        // the next drag.
        drag = std::make_unique<DragMidiComponent>(processor.getState());
        drag->setSize(400, 75);
        drag->startExternalDrag = [this](const juce::StringArray& files, juce::Component*,
                                         std::function<void()> whenFinished)
        {
            dragged.addArray(files);
            // Records whether the file was already written when the drag was offered to the
            // system.
            existedAtStart = juce::File(files[0]).existsAsFile();
            completion = std::move(whenFinished);
            return dragStarts;
        };
        drag->readDragOutcome = [this] { return outcome; };
    }

    void giveTake()
    {
        // Two notes, keys 36 and 38 at velocities 127 and 90, which is what the parser test below
        // expects to read back.
        processor.getState().notes = {NoteInfo{0.0, 36, 0.5, 127, 0.5},
                                      NoteInfo{1.0, 38, 0.25, 90, 1.25}};
    }

    audio_plugin::AudioPluginAudioProcessor processor;
    std::unique_ptr<DragMidiComponent> drag;
    juce::StringArray dragged;
    bool existedAtStart = false;
    // By default the drag starts and the target takes the file as a copy.
    bool dragStarts = true;
    juce::String outcome = "dropped (copy)";
    std::function<void()> completion;
};
} // namespace

TEST_F(DragFixture, ExportNameCarriesTheTimeAndMillisecondsInTheCacheFolder)
{
    const auto file = DragMidiComponent::getExportFile(juce::Time(2025, 0, 14, 9, 30, 5, 42, true));
    EXPECT_EQ(file.getFileName(), "Orvanthe_DragAndDropMidi_20250114_093005_42.mid");
    EXPECT_EQ(file.getParentDirectory(), DragMidiComponent::getDragFolder());
    // A time one millisecond later gives a different file.
    EXPECT_NE(DragMidiComponent::getExportFile(juce::Time(2025, 0, 14, 9, 30, 5, 43, true)), file);

    // $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const struct
    {
        const char* value;
        juce::File expected;
    } cases[] = {{"/var/tmp/cache", juce::File("/var/tmp/cache/orvanthe/drags")},
                 {"relative/cache", home.getChildFile(".cache/orvanthe/drags")},
                 {"", home.getChildFile(".cache/orvanthe/drags")}};
    // setenv with 1 overwrites, so each case also checks that the folder is worked out again on
    // every call.
    for (const auto& c : cases)
    {
        setenv("XDG_CACHE_HOME", c.value, 1);
        EXPECT_EQ(DragMidiComponent::getDragFolder(), c.expected) << c.value;
    }
    // Unset so that later tests use the default folder.
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(DragFixture, GuardsNoTakeShortDragsAndOneExportPerGesture)
{
    // With no take even a long drag offers nothing.
    drag->handleDrag(50);
    EXPECT_TRUE(dragged.isEmpty()); // no take

    giveTake();
    drag->handleDrag(4);
    EXPECT_TRUE(dragged.isEmpty()); // under 5 pixels
    // Five pixels is enough, so the threshold is inclusive.
    drag->handleDrag(5);
    EXPECT_EQ(dragged.size(), 1);
    drag->handleDrag(40);
    EXPECT_EQ(dragged.size(), 1); // same gesture

    drag->endGesture(); // mouse-up, then a new gesture
    drag->handleDrag(10);
    EXPECT_EQ(dragged.size(), 2);
    // Finishes the pending drop before the fixture is torn down.
    completion();
}

TEST_F(DragFixture, ExportWritesAFileThatAnIndependentReaderParses)
{
    giveTake();
    drag->handleDrag(10);
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_TRUE(existedAtStart);
    const juce::File file(dragged[0]);

    juce::ChildProcess python;
    // Needs python3 with the mido package at that path; the file's path is passed as argv[1].
    ASSERT_TRUE(python.start(juce::StringArray{
        "/usr/bin/python3", "-c",
        "import mido,sys\nf=mido.MidiFile(sys.argv[1])\nprint(f.ticks_per_beat, [(m.type, m.note, "
        "m.velocity) for m in f.tracks[0] if m.type.startswith('note')])",
        file.getFullPathName()}));
    const auto output = python.readAllProcessOutput().trim();
    // 960 ticks per quarter note, and each note-off is read with velocity 0.
    EXPECT_EQ(output, "960 [('note_on', 36, 127), ('note_off', 36, 0), ('note_on', 38, 90), "
                      "('note_off', 38, 0)]");

    // The drop is over, the component gone: the file stays for a target
    // that copies it later.
    drag.reset();
    // The completion runs after the component is gone, so it must not depend on the component, and
    // a dropped file must outlive it.
    completion();
    EXPECT_TRUE(file.existsAsFile());
}

// A drag that no target took leaves nothing behind; the log says how each
// drag ended.
TEST_F(DragFixture, EndOfEachDragIsLoggedAndARefusedFileRemoved)
{
    struct CapturingLogger : juce::Logger
    {
        void logMessage(const juce::String& message) override { lines << message << "\n"; }
        juce::String lines;
    } capture;
    auto* previous = juce::Logger::getCurrentLogger();
    // The logger is local to the test, so the previous one must be restored before the test ends.
    juce::Logger::setCurrentLogger(&capture);
    giveTake();
    for (const auto* result : {"dropped (move)", "refused", "cancelled"})
    {
        outcome = result;
        // A new gesture each time, since each gesture exports only once.
        drag->endGesture();
        drag->handleDrag(10);
        completion();
        const juce::File file(dragged[dragged.size() - 1]);
        // Only the "dropped" outcomes keep their file; refused and cancelled drags delete it.
        EXPECT_EQ(file.existsAsFile(), juce::String(result).startsWith("dropped")) << result;
        EXPECT_TRUE(capture.lines.contains("Drag & Drop Midi finished: " + juce::String(result)));
    }
    juce::Logger::setCurrentLogger(previous);
}

// Old dragged files go: those older than the age limit, and all but the
// newest few.
TEST_F(DragFixture, OldDragFilesAreRemoved)
{
    // An unused temporary name, made into a folder.
    const auto folder = juce::File::createTempFile("");
    ASSERT_TRUE(folder.createDirectory());
    const auto now = juce::Time::getCurrentTime();
    std::vector<juce::File> files;
    for (int age = 0; age < 6; ++age)
    {
        auto file = folder.getChildFile("Orvanthe_DragAndDropMidi_" + juce::String(age) + ".mid");
        file.replaceWithText("x");
        // Ages step by 20 minutes: 0, 20, 40, 60, 80 and 100.
        file.setLastModificationTime(now - juce::RelativeTime::minutes(age * 20));
        files.push_back(file);
    }
    const auto other = folder.getChildFile("notes.txt");
    other.replaceWithText("not ours");
    other.setLastModificationTime(now - juce::RelativeTime::days(3));

    // Ages 0, 20, 40, 60, 80 and 100 minutes: an hour keeps the first three
    // (60 is not older than an hour, but keepNewest = 3 drops it).
    DragMidiComponent::removeOldDragFiles(folder, now, juce::RelativeTime::hours(1), 3);
    for (int age = 0; age < 6; ++age)
        EXPECT_EQ(files[(std::size_t)age].existsAsFile(), age < 3) << age;
    // Three days old but not named like a drag file, so it is left alone.
    EXPECT_TRUE(other.existsAsFile());
    folder.deleteRecursively();
}

TEST_F(DragFixture, FailedDragStartLeavesNoFileAndAllowsAnotherTry)
{
    giveTake();
    // The hook reports that no drag started.
    dragStarts = false;
    drag->handleDrag(10);
    ASSERT_EQ(dragged.size(), 1);
    // The exported file is removed when the drag cannot start.
    EXPECT_FALSE(juce::File(dragged[0]).exists());
    drag->handleDrag(12); // same gesture, but the failure cleared the flag
    EXPECT_EQ(dragged.size(), 2);
}

TEST_F(DragFixture, UnusableDragFolderStartsNoDrag)
{
    giveTake();
    const auto notAFolder = juce::File::createTempFile(".txt");
    notAFolder.replaceWithText("x");
    // The cache path is a regular file, so no drag folder can exist under it.
    setenv("XDG_CACHE_HOME", notAFolder.getFullPathName().toRawUTF8(), 1);
    drag->handleDrag(10);
    unsetenv("XDG_CACHE_HOME");

    EXPECT_TRUE(dragged.isEmpty());
    // The file was neither replaced by a folder nor deleted.
    EXPECT_TRUE(notAFolder.existsAsFile()); // untouched
    notAFolder.deleteFile();
}

TEST_F(DragFixture, ExportsInTheSameMillisecondNeverShareAFile)
{
    const auto folder = juce::File::createTempFile("");
    ASSERT_TRUE(folder.createDirectory());
    const auto preferred = folder.getChildFile("Orvanthe_DragAndDropMidi_20250114_093005_42.mid");

    // Another instance or process took the name first: its drop's clean-up
    // must not delete this drag's file.
    const auto first = DragMidiComponent::claimExportFile(preferred);
    // The first claim created the preferred file, so the second gets the name with " (2)" added.
    const auto second = DragMidiComponent::claimExportFile(preferred);
    EXPECT_EQ(first, preferred);
    EXPECT_EQ(second.getFileName(), "Orvanthe_DragAndDropMidi_20250114_093005_42 (2).mid");
    ASSERT_TRUE(drag->writeTakeFile(second, {NoteInfo{0.0, 36, 0.5, 127, 0.5}}));
    // Deleting the first claim's file leaves the second, written one untouched.
    first.deleteFile();
    EXPECT_TRUE(second.existsAsFile());
    EXPECT_GT(second.getSize(), 0);

    // A folder that cannot hold the file gives no file, not an endless search.
    const auto notAFolder = folder.getChildFile("plain.txt");
    notAFolder.replaceWithText("x");
    // A parent that is a plain file returns the default File instead of trying further names.
    EXPECT_EQ(DragMidiComponent::claimExportFile(notAFolder.getChildFile("take.mid")),
              juce::File());
    folder.deleteRecursively();
}

TEST_F(DragFixture, ExistingFileIsReplacedNotAppended)
{
    giveTake();
    const auto file = juce::File::createTempFile(".mid");
    // 12000 bytes of old text; a result under 100 bytes that starts with "MThd" shows the file was
    // replaced, not appended to.
    file.replaceWithText(juce::String::repeatedString("old content ", 1000));
    ASSERT_TRUE(drag->writeTakeFile(file, processor.getState().notes));

    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    ASSERT_GT(bytes.getSize(), 4u);
    EXPECT_EQ(std::memcmp(bytes.getData(), "MThd", 4), 0);
    EXPECT_LT(bytes.getSize(), 100u);
    file.deleteFile();
}

TEST_F(DragFixture, StreamThatCannotOpenLeavesNothingBehind)
{
    giveTake();
    const auto notAFolder = juce::File::createTempFile(".txt");
    notAFolder.replaceWithText("x");
    const auto target = notAFolder.getChildFile("take.mid");
    EXPECT_FALSE(drag->writeTakeFile(target, processor.getState().notes));
    EXPECT_FALSE(target.exists());
    // No partial or temporary take file is left in the temporary folder either.
    EXPECT_EQ(notAFolder.getParentDirectory()
                  .findChildFiles(juce::File::findFiles, false, "take*.mid")
                  .size(),
              0);
    notAFolder.deleteFile();
}

// Each drag makes room for its own file: however many takes are dropped, the
// drag folder never holds more than 16.
TEST_F(DragFixture, TheDragFolderNeverHoldsMoreThanSixteenFiles)
{
    giveTake();
    const auto cache = juce::File::createTempFile("");
    // Each run works in a fresh cache path, so no earlier files are counted.
    setenv("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
    // Four more drags than the limit; the count climbs to maxDragFiles and then stays there.
    for (int i = 0; i < DragMidiComponent::maxDragFiles + 4; ++i)
    {
        drag->endGesture();
        drag->handleDrag(10);
        ASSERT_TRUE(completion != nullptr);
        completion(); // dropped: the file stays for the target
        // Cleared so the assertion above catches a drag that did not start.
        completion = nullptr;
        const auto held = DragMidiComponent::getDragFolder().getNumberOfChildFiles(
            juce::File::findFiles, "*.mid");
        EXPECT_EQ(held, std::min(i + 1, DragMidiComponent::maxDragFiles)) << "drag " << i;
    }
    unsetenv("XDG_CACHE_HOME");
    cache.deleteRecursively();
}
