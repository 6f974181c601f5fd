#include "editor/DragMidiComponent.h"

#include "editor/ConsoleLookAndFeel.h"
#include "editor/ParameterKnobComponent.h"

#include <cstdio>

using Colours = ConsoleLookAndFeel::ConsoleColours;

DragMidiComponent::DragMidiComponent(State& sharedState)
    : state(sharedState), midiFileFactory(sharedState)
{
    state.addObserver(this);
    addAndMakeVisible(label);
    label.setText("DRAG & DROP MIDI", juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setInterceptsMouseClicks(false, false);
    label.setFont(ParameterKnobComponent::captionFont());

    startExternalDrag = [](const juce::StringArray& files, juce::Component* source,
                           std::function<void()> whenFinished)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles(files, true, source,
                                                                          std::move(whenFinished));
    };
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

juce::File DragMidiComponent::getExportFile(juce::Time now)
{
    const auto name = "Orvanthe_DragAndDropMidi_" + now.formatted("%Y%m%d_%H%M%S_") +
                      juce::String(now.getMilliseconds()) + ".mid";
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
}

juce::File DragMidiComponent::claimExportFile(const juce::File& preferred)
{
    const auto folder = preferred.getParentDirectory();
    const auto stem = preferred.getFileNameWithoutExtension();
    const auto extension = preferred.getFileExtension();

    for (int number = 1; number <= 100; ++number)
    {
        const auto candidate =
            number == 1 ? preferred
                        : folder.getChildFile(stem + " (" + juce::String(number) + ")" + extension);
        if (auto* handle = std::fopen(candidate.getFullPathName().toRawUTF8(), "wbx"))
        {
            std::fclose(handle);
            return candidate;
        }
        if (!candidate.exists())
            break; // not a name clash: the folder cannot take the file
    }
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
        juce::FileOutputStream stream(temporary.getFile(), 32768);
        if (stream.failedToOpen())
        {
            juce::Logger::writeToLog("Failed to create output stream for MIDI drag");
            return false;
        }
        midiFile.writeTo(stream, 0);
        stream.flush();
        if (stream.getStatus().failed())
        {
            juce::Logger::writeToLog("Failed to create output stream for MIDI drag");
            return false;
        }
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void DragMidiComponent::handleDrag(int distanceFromDragStart)
{
    if (isDragging)
        return;
    if (distanceFromDragStart < 5)
        return;
    if (!isTakeAvailable())
        return;

    const auto notes = state.notes;
    isDragging = true;

    juce::Logger::writeToLog("Drag & Drop Midi started");
    juce::Logger::writeToLog("Drag & Drop # of notes: " + juce::String(notes.size()));

    const auto preferred = getExportFile(juce::Time::getCurrentTime());
    const auto claimed = claimExportFile(preferred);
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

    // The completion holds only the path: it stays safe if this component is gone.
    const auto path = file.getFullPathName();
    const bool started = startExternalDrag({path}, this, [path] { juce::File(path).deleteFile(); });
    juce::Logger::writeToLog(juce::String("performExternalDragDropOfFiles started: ") +
                             (started ? "yes" : "no"));

    if (started)
    {
        juce::Logger::writeToLog("Drag & Drop Midi finished");
        return;
    }
    isDragging = false;
    file.deleteFile();
    juce::Logger::writeToLog("Failed to start external MIDI drag");
}

void DragMidiComponent::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();
    const bool available = isTakeAvailable();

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
    if (areaWidth > 20.0f)
        for (float y = 8.0f; y < areaHeight + 4.0f; y += 4.0f)
            g.fillRect(16.0f, y, areaWidth - 20.0f, 1.0f);

    if (available)
    {
        g.setColour(Colours::knobPointer);
        g.fillEllipse(w - 20.0f, 8.0f, 8.0f, 8.0f);
        g.setColour(Colours::knobPointer.brighter(0.5f));
        g.drawEllipse(w - 19.0f, 9.0f, 6.0f, 6.0f, 1.0f);
    }
}
