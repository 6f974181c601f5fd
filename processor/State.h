#pragma once

#include "groove/GrooveLearner.h"
#include "processor/ActiveGroove.h"
#include "processor/HumanizingTypes.h"
#include "processor/IStateObserver.h"
#include "processor/MidiMessageAndTime.h"
#include "processor/NoteInfo.h"
#include "processor/Take.h"
#include "processor/TimeSignature.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one object shared by processor, engine and editor.
//
// Threads: observers, notes and events belong to the message thread; bpm,
// isPlaying and timeSignature to the audio thread; sampleRate is written while
// processing is stopped. The recorder finalises a take on the message thread
// and publishes it there, so the audio thread never touches notes or events.
class State
{
public:
    explicit State(juce::AudioProcessor& processor);
    ~State();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void addObserver(IStateObserver* observer);
    void removeObserver(IStateObserver* observer);
    void notifyObservers();

    void setSelectedHumanizerType(HumanizingTypes::Names type);

    // The "type" parameter's raw value, truncated.
    int getSelectedHumanizerType() const;

    // The "liveTiming" choice: "exact" (delayed by the reported latency,
    // notes at their exact samples) rather than "in the block".
    bool isExactLiveTimingChosen() const;

    // Message thread: replaces notes and events with a finished take.
    void publishTake(Take&& take);

    // Any thread: the current take as its file's bytes (empty when it has no
    // notes), kept ready for the plug-in's state, which hosts may save from
    // a thread of their own.
    std::shared_ptr<const juce::MemoryBlock> getTakeFile() const;

    // Any thread but the audio thread: publishes the take and notifies the
    // observers on the message thread (a take restored from a state).
    void postTake(Take&& take);

    // Any thread but the audio thread: posts to the message thread a call that
    // notifies the observers. The call does nothing if this State has been
    // destroyed by the time it runs.
    void postNotification();

    // Message thread: learns the groove of a performance's MIDI file, uses
    // it in place of the built-in one and keeps it in the user's pool. When the file teaches
    // nothing, the groove in use stays and grooveProblem says why. The
    // observers hear of it either way.
    bool learnGroove(const juce::File& file);
    // Message thread: the same, with the file read and learned on a thread
    // of its own (a large file takes a while): the result arrives on the
    // message thread, and grooveBeingLearned names the file until then.
    void learnGrooveInBackground(const juce::File& file);
    // Waits for a background learning to end (its result is then posted).
    void finishGrooveLearning();
    // Message thread: back to the built-in groove.
    void useBuiltInGroove();
    // Message thread: a groove of the library or the pool.
    void useGroove(std::shared_ptr<const Groove> chosen);
    // Message thread: why the last file was not learned; empty once one is.
    juce::String grooveProblem;
    juce::String grooveBeingLearned;

    // Message thread: bumped whenever notes and events are replaced.
    std::uint64_t getTakeVersion() const { return takeVersion; }

    std::vector<IStateObserver*> observers;
    std::vector<NoteInfo> notes;
    std::vector<MidiMessageAndTime> events;
    std::vector<MidiMessageAndTime> tempoAndMeter;
    double bpm = 120.0;
    double sampleRate = 44100.0;
    bool isPlaying = false;
    TimeSignature timeSignature = defaultTimeSignature;
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float>* intensity = nullptr;
    std::atomic<float>* timing = nullptr;
    std::atomic<float>* randomness = nullptr;
    std::atomic<float>* type = nullptr;
    std::atomic<float>* liveTiming = nullptr;
    // The learned drum groove, if any: replaced off the audio thread, taken
    // by the processor at the start of each block into liveGroove, which the
    // live humanizers read (audio thread).
    ActiveGroove groove;
    const Groove* liveGroove = nullptr;

private:
    void useLearned(GrooveLearner::Result&& learned, const juce::String& fileName);

    std::uint64_t takeVersion = 0;
    std::thread grooveLearner;
    mutable std::mutex takeFileMutex;
    std::shared_ptr<const juce::MemoryBlock> takeFile;
    // Shared with posted calls. Hosts may destroy an instance on a thread of
    // their own while its call runs on the message thread: the call runs
    // under the lock, and the destructor takes the lock to clear the pointer,
    // so once it has, no call is running or will run. (Neither is the audio
    // thread.)
    struct Liveness
    {
        std::mutex mutex;
        State* state = nullptr;
    };
    std::shared_ptr<Liveness> liveness;

    JUCE_DECLARE_NON_COPYABLE(State)
};
