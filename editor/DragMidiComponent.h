#pragma once

#include "processor/IStateObserver.h"
#include "processor/State.h"
#include "recording/MidiFileFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce
{
// How the last external drag of this process ended; our framework patch to
// its X11 drag source keeps it.
String getLastExternalDragOutcome();
} // namespace juce

// The strip the user drags the take out of, as a Standard MIDI File.
class DragMidiComponent : public juce::Component, public IStateObserver
{
public:
    explicit DragMidiComponent(State& state);
    ~DragMidiComponent() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void onStateChange() override;

    // The body of mouseDrag and of mouseDown / mouseUp, callable without a
    // mouse: a drag of the given distance from the mouse-down position, and
    // the end of a gesture.
    void handleDrag(int distanceFromDragStart);
    void endGesture() { isDragging = false; }

    bool isTakeAvailable() const { return !state.notes.empty(); }

    // Where dragged takes are kept: "orvanthe/drags" in the user's cache
    // folder ($XDG_CACHE_HOME, else ~/.cache). A target may copy the file
    // seconds after the drop, so it stays there after the drag.
    static juce::File getDragFolder();

    // "Orvanthe_DragAndDropMidi_20250114_093005_42.mid" in the drag folder.
    static juce::File getExportFile(juce::Time now);

    // The most dragged takes the drag folder ever holds.
    static constexpr int maxDragFiles = 16;

    // Deletes dragged takes older than maxAge, and all but the newest
    // keepNewest, so the folder never piles up. A drag makes room for its own
    // file first.
    static void removeOldDragFiles(const juce::File& folder, juce::Time now,
                                   juce::RelativeTime maxAge = juce::RelativeTime::hours(1),
                                   int keepNewest = maxDragFiles);

    // Creates an empty file at the preferred path, or at "<name> (2).mid" and
    // so on when another export (another instance or process) took that name
    // in the same millisecond. The creation is exclusive, so one drop's
    // clean-up can never delete another drag's file. Returns a nonexistent
    // file when nothing can be created.
    static juce::File claimExportFile(const juce::File& preferred);

    // Writes the notes (and the State's other events) as a MIDI file. An
    // existing file of that name is replaced whole; on failure nothing is
    // left behind and false is returned.
    bool writeTakeFile(const juce::File& file, const std::vector<NoteInfo>& notes) const;

    // Starts the operating system's file drag; replaceable so the export can
    // be exercised without a display.
    std::function<bool(const juce::StringArray& files, juce::Component* source,
                       std::function<void()> whenFinished)>
        startExternalDrag;

    // How the last drag ended ("dropped (move)", "refused", ...), read when
    // it has; replaceable like startExternalDrag.
    std::function<juce::String()> readDragOutcome;

private:
    juce::Label label;
    State& state;
    MidiFileFactory midiFileFactory;
    bool isDragging = false;
};
