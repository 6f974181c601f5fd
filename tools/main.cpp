/*
 * The renderer's command line is parsed, and exactly one path is then taken: help, version, a
 * parse error, a listing of one song file, a groove's description, the groove list, a batch into
 * an output directory, or a single render. A single render calls MidiRenderer::render with a
 * progress callback that feeds a ProgressLine, whose own thread redraws a line on standard error
 * while rendering runs. A batch first checks the groove and output names, then hands the inputs to
 * a BatchRunner given this executable's path, and reports a table or per-file errors. Exit code 0
 * is success, 1 a failed job, 2 a bad command line or bad output names.
 */
#include "BatchRunner.h"
#include "CommandLine.h"
#include "GrooveChoice.h"
#include "GrooveReport.h"
#include "ProgramArguments.h"
#include "SongFile.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
// A progress line on standard error, only on a terminal and only once the
// render has run for a while: short renders and pipes stay silent. A thread
// of its own redraws it, so a long stage without calls still shows.
class ProgressLine
{
public:
    using Stage = MidiRenderer::ProgressStage;

    explicit ProgressLine(const juce::File& input) : name(input.getFileName())
    {
        // With standard error not a terminal no thread starts, so the destructor finds it
        // unjoinable and returns at once.
        if (isatty(STDERR_FILENO) == 1)
            ticker = std::thread([this] { run(); });
    }

    ~ProgressLine()
    {
        if (!ticker.joinable())
            return;
        {
            // Setting finished under the mutex means the ticker's wait predicate cannot miss it
            // between checking and sleeping.
            const std::lock_guard lock(mutex);
            finished = true;
        }
        wake.notify_one();
        ticker.join();
        // The ticker has been joined here, so reading shown needs no lock.
        if (shown)
            std::cerr << "\r\033[K" << std::flush;
    }

    // Called from the rendering thread; the atomics let the ticker read both values without taking
    // the mutex.
    void update(Stage newStage, double newDone)
    {
        stage = newStage;
        done = newDone;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex);
        // The wait returns true if finished comes within two seconds, so renders shorter than that
        // print nothing.
        if (wake.wait_for(lock, std::chrono::seconds(2), [this] { return finished; }))
            return;
        do
        {
            shown = true;
            // A done of 0.374 prints as "playing 37%".
            if (stage == Stage::playing)
                std::cerr << "\r" << name << ": playing " << juce::roundToInt(done * 100.0) << "%";
            else
                std::cerr << "\r\033[K" << name << ": writing the take";
            std::cerr << std::flush;
        } while (!wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return finished; }));
    }

    juce::String name;
    std::atomic<Stage> stage{Stage::playing};
    std::atomic<double> done{0.0};
    std::mutex mutex;
    std::condition_variable wake;
    // Both flags are touched only under the mutex or after the ticker has been joined.
    bool finished = false;
    bool shown = false;
    std::thread ticker;
};

int listFile(const juce::File& input)
{
    SongFile song;
    if (const auto error = song.read(input); error.isNotEmpty())
    {
        std::cerr << "orvanthe-render: " << error << "\n";
        return 1;
    }
    std::cout << song.describe(input.getFileName());
    return 0;
}

// The groove chosen on the command line, or nothing, with the reason on
// standard error.
std::shared_ptr<const Groove> chooseGroove(const std::optional<juce::File>& file,
                                           const juce::String& name)
{
    // A groove file given on the command line wins over a groove name.
    auto chosen = file ? GrooveChoice::fromFile(*file) : GrooveChoice::fromName(name);
    if (chosen.groove == nullptr)
        std::cerr << "orvanthe-render: " << chosen.problem << "\n";
    return chosen.groove;
}

int showGroove(const CommandLine::Parsed& parsed)
{
    const auto groove = chooseGroove(parsed.showGroove, parsed.showGrooveName);
    if (groove == nullptr)
        return 1;
    std::cout << GrooveReport::describe(*groove);
    return 0;
}

int renderBatch(const CommandLine::Parsed& parsed)
{
    // A groove that cannot be learned fails once, not once per file.
    if ((parsed.options.grooveFile || parsed.options.grooveName.isNotEmpty()) &&
        chooseGroove(parsed.options.grooveFile, parsed.options.grooveName) == nullptr)
        return 1;
    const auto& dir = *parsed.outputDir;
    // Output names are checked before the directory is created, and a clash exits with 2, as for a
    // bad command line.
    if (const auto error = BatchRunner::checkNames(parsed.inputs, dir); error.isNotEmpty())
    {
        std::cerr << "orvanthe-render: " << error << "\n";
        return 2;
    }
    if (!dir.isDirectory() && !dir.createDirectory())
    {
        std::cerr << "orvanthe-render: cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }
    BatchRunner runner(juce::File::getSpecialLocation(juce::File::currentExecutableFile),
                       parsed.inputs, dir, parsed.renderArguments, parsed.jobs);
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The callback draws "3 of 10 files" only on a terminal; the line is cleared afterwards so the
    // table starts clean.
    const auto results = runner.run(
        [terminal](int done, int total)
        {
            if (terminal)
                std::cerr << "\r" << done << " of " << total << " files" << std::flush;
        });
    if (terminal)
        std::cerr << "\r\033[K" << std::flush;
    // Wall time of the whole batch, in seconds, for the table.
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (!parsed.quiet)
        std::cout << BatchRunner::table(results, seconds);
    bool allOk = true;
    for (const auto& result : results)
    {
        if (result.ok)
            continue;
        allOk = false;
        // The table names failures; without it, standard error does.
        if (parsed.quiet)
            std::cerr << "orvanthe-render: " << result.input.getFileName() << ": " << result.error
                      << "\n";
    }
    return allOk ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    auto arguments = programArguments(argc, argv);

    auto parsed = CommandLine::parse(arguments);
    if (parsed.help)
    {
        std::cout << CommandLine::helpText();
        return 0;
    }
    if (parsed.version)
    {
        std::cout << CommandLine::versionText();
        return 0;
    }
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "orvanthe-render: " << parsed.error << "\n";
        return 2;
    }
    if (parsed.list)
        return listFile(parsed.inputs[0]);
    if (parsed.showGroove || parsed.showGrooveName.isNotEmpty())
        return showGroove(parsed);
    if (parsed.listGrooves)
    {
        std::cout << GrooveChoice::listText();
        return 0;
    }
    if (parsed.outputDir)
        return renderBatch(parsed);

    // The processor needs the message manager; its log goes where the plug-in's does.
    juce::ScopedJuceInitialiser_GUI juce;
    MidiRenderer::Result result;
    {
        // The scope ends the ProgressLine, joining its thread and clearing its line, before any
        // error or summary is printed.
        ProgressLine progress(parsed.options.input);
        // The lambda holds progress by reference, so it must not outlive this block.
        parsed.options.onProgress = [&progress](auto stage, double done)
        { progress.update(stage, done); };
        result = MidiRenderer::render(parsed.options);
    }
    if (result.error.isNotEmpty())
    {
        std::cerr << "orvanthe-render: " << result.error << "\n";
        return 1;
    }
    if (!parsed.quiet)
        std::cout << result.summary.toText();
    return 0;
}
