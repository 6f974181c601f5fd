/*
 * Shows a drop strip that lets the user drag the State's notes out as a MIDI file once there are
 * any. A drag past five pixels snapshots the notes and prunes old exports in the cache folder. It
 * then claims a unique empty file by exclusive creation, writes the MIDI into it through a
 * temporary file, and passes the path to startExternalDrag. isDragging blocks further starts until
 * the next mouse-down or mouse-up. The completion deletes the file unless the outcome begins with
 * "dropped"; state notifications only repaint, so the highlight follows whether a take exists.
 */
#include "editor/DragMidiComponent.h"

#include "editor/ConsoleLookAndFeel.h"
#include "editor/ParameterKnobComponent.h"

#include <cstdio>

using Colours = ConsoleLookAndFeel::ConsoleColours;

DragMidiComponent::DragMidiComponent(State& sharedState)
    : state(sharedState), midiFileFactory(sharedState)
{
    // Paired with removeObserver in the destructor.
    state.addObserver(this);
    addAndMakeVisible(label);
    label.setText("DRAG & DROP MIDI", juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    // The label lets clicks through, so every press and drag reaches this component's handlers.
    label.setInterceptsMouseClicks(false, false);
    label.setFont(ParameterKnobComponent::captionFont());

    // Both members default to the system drag; code without a display can assign other functions
    // to them after construction.
    startExternalDrag = [](const juce::StringArray& files, juce::Component* source,
                           std::function<void()> whenFinished)
    {
        // As file URIs with their special characters escaped: the framework
        // would send a path with a space as it stands, which no target reads.
        juce::StringArray uris;
        for (const auto& path : files)
            uris.add(juce::URL(juce::File(path)).toString(false));
        return juce::DragAndDropContainer::performExternalDragDropOfFiles(uris, true, source,
                                                                          std::move(whenFinished));
    };
    readDragOutcome = [] { return juce::getLastExternalDragOutcome(); };
}

DragMidiComponent::~DragMidiComponent()
{
    state.removeObserver(this);
}

void DragMidiComponent::resized()
{
    label.setBounds(getLocalBounds());
}

void DragMidiComponent::onStateChange()
{
    repaint();
}

void DragMidiComponent::mouseEnter(const juce::MouseEvent&)
{
    if (isTakeAvailable())
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void DragMidiComponent::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void DragMidiComponent::mouseDown(const juce::MouseEvent&)
{
    // Both mouse-down and mouse-up clear isDragging, so once a gesture ends, however its export
    // went, the next one may start another drag.
    endGesture();
}

void DragMidiComponent::mouseUp(const juce::MouseEvent&)
{
    endGesture();
}

void DragMidiComponent::mouseDrag(const juce::MouseEvent& e)
{
    handleDrag(e.getDistanceFromDragStart());
}

juce::File DragMidiComponent::getDragFolder()
{
    // The variable is used only when it holds an absolute path; an empty or relative value falls
    // back to ~/.cache.
    const auto cache = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
    const auto base =
        juce::File::isAbsolutePath(cache)
            ? juce::File(cache)
            : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".cache");
    return base.getChildFile("orvanthe").getChildFile("drags");
}

juce::File DragMidiComponent::getExportFile(juce::Time now)
{
    // Milliseconds are not zero-padded (5 ms gives "_5", not "_005"), so names do not sort by
    // time; pruning therefore sorts by modification time.
    const auto name = "Orvanthe_DragAndDropMidi_" + now.formatted("%Y%m%d_%H%M%S_") +
                      juce::String(now.getMilliseconds()) + ".mid";
    return getDragFolder().getChildFile(name);
}

void DragMidiComponent::removeOldDragFiles(const juce::File& folder, juce::Time now,
                                           juce::RelativeTime maxAge, int keepNewest)
{
    // Non-recursive, and only names of the export pattern, so other files in the folder are left
    // alone.
    auto files =
        folder.findChildFiles(juce::File::findFiles, false, "Orvanthe_DragAndDropMidi_*.mid");
    // Newest first, so index i is the count of newer files: with keepNewest 15, indexes 15 and up
    // go, and so does any file older than maxAge at any index.
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getLastModificationTime() > b.getLastModificationTime(); });
    for (int i = 0; i < files.size(); ++i)
        if (i >= keepNewest || now - files[i].getLastModificationTime() > maxAge)
            files.getReference(i).deleteFile();
}

juce::File DragMidiComponent::claimExportFile(const juce::File& preferred)
{
    const auto folder = preferred.getParentDirectory();
    const auto stem = preferred.getFileNameWithoutExtension();
    const auto extension = preferred.getFileExtension();

    // Up to 100 names are tried: the preferred one, then "stem (2)", "stem (3)" and so on.
    for (int number = 1; number <= 100; ++number)
    {
        const auto candidate =
            number == 1 ? preferred
                        : folder.getChildFile(stem + " (" + juce::String(number) + ")" + extension);
        // The "x" in the mode makes fopen fail when the file already exists, so only one caller
        // can create a given name; the empty file stays as a placeholder.
        if (auto* handle = std::fopen(candidate.getFullPathName().toRawUTF8(), "wbx"))
        {
            std::fclose(handle);
            return candidate;
        }
        if (!candidate.exists())
            break; // not a name clash: the folder cannot take the file
    }
    // A default File, which handleDrag tests for to detect failure.
    return {};
}

bool DragMidiComponent::writeTakeFile(const juce::File& file,
                                      const std::vector<NoteInfo>& notes) const
{
    const auto midiFile = midiFileFactory.createMidiFile(notes);

    // Written beside the target, then moved over it: an existing file of the
    // same name is replaced, and a failed write leaves nothing half-done.
    juce::TemporaryFile temporary(file);
    {
        // The inner scope closes the stream before the move below, so the complete file is what
        // replaces the target.
        juce::FileOutputStream stream(temporary.getFile(), 32768);
        if (stream.failedToOpen())
        {
            juce::Logger::writeToLog("Failed to create output stream for MIDI drag");
            return false;
        }
        midiFile.writeTo(stream, 0);
        stream.flush();
        // The flush pushes out buffered bytes first, so a write error there also shows in the
        // status.
        if (stream.getStatus().failed())
        {
            juce::Logger::writeToLog("Failed to create output stream for MIDI drag");
            return false;
        }
    }
    // If the move is never reached, the TemporaryFile's destructor removes the temporary copy.
    return temporary.overwriteTargetFileWithTemporary();
}

void DragMidiComponent::handleDrag(int distanceFromDragStart)
{
    // Ignored while a drag is in progress, below a 5-pixel movement, or with no notes.
    if (isDragging)
        return;
    if (distanceFromDragStart < 5)
        return;
    if (!isTakeAvailable())
        return;

    // A copy, so the file and the logged count come from one snapshot even if the State changes
    // during the export.
    const auto notes = state.notes;
    isDragging = true;

    juce::Logger::writeToLog("Drag & Drop Midi started");
    juce::Logger::writeToLog("Drag & Drop # of notes: " + juce::String(notes.size()));

    const auto now = juce::Time::getCurrentTime();
    const auto preferred = getExportFile(now);
    preferred.getParentDirectory().createDirectory();
    // Keeping maxDragFiles - 1 (15) leaves room for this drag's file, so the folder holds at most
    // 16.
    removeOldDragFiles(preferred.getParentDirectory(), now, juce::RelativeTime::hours(1),
                       maxDragFiles - 1);
    const auto claimed = claimExportFile(preferred);
    // The preferred path stands in only for the log line; a failed claim returns just below,
    // before anything is written.
    const auto file = claimed == juce::File() ? preferred : claimed;
    juce::Logger::writeToLog("Drag & Drop MIDI output path: " + file.getFullPathName());

    // On failure the gesture stays blocked until the next mouse-down or -up.
    if (claimed == juce::File())
    {
        juce::Logger::writeToLog("Failed to create output stream for MIDI drag");
        return;
    }
    if (!writeTakeFile(file, notes))
    {
        file.deleteFile(); // the empty placeholder claimed above
        return;
    }

    juce::Logger::writeToLog(juce::String("Drag file exists before start: ") +
                             (file.existsAsFile() ? "yes" : "no"));

    // The completion holds only copies: it stays safe if this component is
    // gone. A dropped file stays for targets that copy it later; a refused
    // one is of no use to anybody.
    const auto path = file.getFullPathName();
    // The completion captures the path string and a copy of readDragOutcome, never this.
    const bool started =
        startExternalDrag({path}, this,
                          [path, outcome = readDragOutcome]
                          {
                              const auto result = outcome();
                              juce::Logger::writeToLog("Drag & Drop Midi finished: " + result);
                              // "dropped (move)" and other "dropped" outcomes keep the file;
                              // "refused" or any other text deletes it.
                              if (!result.startsWith("dropped"))
                                  juce::File(path).deleteFile();
                          });
    juce::Logger::writeToLog(juce::String("performExternalDragDropOfFiles started: ") +
                             (started ? "yes" : "no"));

    // On success isDragging stays set until the mouse is pressed or released; otherwise it is
    // reset at once and the written file removed.
    if (started)
        return;
    isDragging = false;
    file.deleteFile();
    juce::Logger::writeToLog("Failed to start external MIDI drag");
}

void DragMidiComponent::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();
    const bool available = isTakeAvailable();

    // A shadow inset 2 px, then the drop area inset 6 px, tinted when a take can be dragged.
    g.setColour(Colours::shadow.withAlpha(juce::uint8{0x66}));
    g.fillRoundedRectangle(2.0f, 2.0f, juce::jmax(0.0f, w - 4.0f), juce::jmax(0.0f, h - 4.0f),
                           8.0f);

    const float areaWidth = juce::jmax(0.0f, w - 12.0f);
    const float areaHeight = juce::jmax(0.0f, h - 12.0f);
    const juce::Rectangle<float> area(6.0f, 6.0f, areaWidth, areaHeight);
    g.setColour(available ? Colours::buttonPressed.withAlpha(juce::uint8{0x4C})
                          : Colours::dragAreaBackground);
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(Colours::dragAreaBorder);
    g.drawRoundedRectangle(area, 6.0f, 1.0f);

    g.setColour(Colours::metallic.withAlpha(juce::uint8{0x1A}));
    // Stripes every 4 px, 10 px in from each side of the area and ending at least 2 px above its
    // bottom; the width test keeps their length positive.
    if (areaWidth > 20.0f)
        for (float y = 8.0f; y < areaHeight + 4.0f; y += 4.0f)
            g.fillRect(16.0f, y, areaWidth - 20.0f, 1.0f);

    if (available)
    {
        // The indicator dot spans w - 20 to w - 12.
        g.setColour(Colours::knobPointer);
        g.fillEllipse(w - 20.0f, 8.0f, 8.0f, 8.0f);
        g.setColour(Colours::knobPointer.brighter(0.5f));
        g.drawEllipse(w - 19.0f, 9.0f, 6.0f, 6.0f, 1.0f);
    }
}
