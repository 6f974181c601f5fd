/*
 * Runs a render program once per input file as a child process, spread over a few worker threads,
 * and collects one FileResult per input. checkNames belongs before run, because each output is
 * named after its input inside the output folder. run hands out inputs through a shared atomic
 * counter. Each worker calls renderOne, which starts the program, waits for it, and reads the
 * outcome from its exit code and printed lines. table formats the results with a total time the
 * caller measured.
 */
#include "BatchRunner.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

// A jobs value of zero or below picks one per CPU core, and never fewer than one.
BatchRunner::BatchRunner(juce::File programToRun, juce::Array<juce::File> files, juce::File dir,
                         juce::StringArray arguments, int jobsAtOnce)
    : program(std::move(programToRun)), inputs(std::move(files)), outputDir(std::move(dir)),
      renderArguments(std::move(arguments)),
      jobs(jobsAtOnce > 0 ? jobsAtOnce : juce::jmax(1, juce::SystemStats::getNumCpus()))
{
}

juce::String BatchRunner::checkNames(const juce::Array<juce::File>& files, const juce::File& dir)
{
    // Names compare as juce::String does, so a/take.mid and b/take.mid clash, since both would be
    // written to dir/take.mid.
    std::set<juce::String> names;
    for (const auto& input : files)
    {
        if (!names.insert(input.getFileName()).second)
            return "two inputs are named " + input.getFileName() +
                   ": their results would collide in " + dir.getFullPathName();
        // An input that is already inside the output folder would be overwritten by its own
        // result.
        if (input.getParentDirectory() == dir)
            return "the output folder holds the input " + input.getFileName() +
                   ": choose another --out-dir";
    }
    // An empty string means every name is usable.
    return {};
}

BatchRunner::FileResult BatchRunner::renderOne(const juce::File& input) const
{
    FileResult result;
    result.input = input;
    result.output = outputDir.getChildFile(input.getFileName());
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // The arguments go to the program as they are, never through a shell.
    juce::StringArray command{program.getFullPathName(), input.getFullPathName(),
                              result.output.getFullPathName()};
    command.addArray(renderArguments);
    juce::ChildProcess child;
    if (!child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.error = "cannot start " + program.getFullPathName();
        return result;
    }
    // All of stdout and stderr is read first, and the wait afterwards only collects the exit code.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(-1);
    result.ok = child.getExitCode() == 0;
    result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    for (const auto& line : juce::StringArray::fromLines(output))
    {
        if (line.startsWith("notes in: "))
        {
            // For a line like 'notes in: 120, notes out: 118', getIntValue takes the leading
            // digits of each tail, giving 120 and 118. A line without 'notes out: ' sets notesOut
            // to 0.
            result.notesIn = line.fromFirstOccurrenceOf("notes in: ", false, false).getIntValue();
            result.notesOut = line.fromFirstOccurrenceOf("notes out: ", false, false).getIntValue();
        }
        else if (line.startsWith("orvanthe-render: "))
        {
            // A later message line replaces an earlier one, so the last one printed is kept.
            result.error = line.fromFirstOccurrenceOf("orvanthe-render: ", false, false);
        }
    }
    // A failure that printed no message still gets a reason to show in the table.
    if (!result.ok && result.error.isEmpty())
        result.error = "failed with exit code " + juce::String(child.getExitCode());
    return result;
}

std::vector<BatchRunner::FileResult>
BatchRunner::run(const std::function<void(int done, int total)>& onFileDone)
{
    // Every index comes from a single next++, so each slot is written by exactly one worker and
    // results needs no lock.
    std::vector<FileResult> results((std::size_t)inputs.size());
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex reporting;
    const auto worker = [&]
    {
        for (int i = next++; i < inputs.size(); i = next++)
        {
            results[(std::size_t)i] = renderOne(inputs[i]);
            // The lock makes the callbacks run one at a time, and done counts up in the order they
            // are reported.
            const std::lock_guard lock(reporting);
            if (onFileDone)
                onFileDone(++done, inputs.size());
        }
    };
    std::vector<std::thread> threads;
    // No more threads start than there are inputs, so with no inputs none start and an empty
    // vector comes back.
    for (int j = 0; j < juce::jmin(jobs, inputs.size()); ++j)
        threads.emplace_back(worker);
    // Joining every thread before returning keeps the captured locals alive while the workers use
    // them.
    for (auto& thread : threads)
        thread.join();
    return results;
}

juce::String BatchRunner::table(const std::vector<FileResult>& results, double seconds)
{
    int width = 4;
    for (const auto& r : results)
        width = juce::jmax(width, r.input.getFileName().length());
    juce::String text;
    text << juce::String("file").paddedRight(' ', width)
         << "  result  notes in  notes out  seconds\n";
    int failed = 0;
    for (const auto& r : results)
    {
        failed += r.ok ? 0 : 1;
        text << r.input.getFileName().paddedRight(' ', width) << "  "
             << (r.ok ? "ok    " : "FAILED") << "  " << juce::String(r.notesIn).paddedLeft(' ', 8)
             << "  " << juce::String(r.notesOut).paddedLeft(' ', 9) << "  "
             << juce::String(r.seconds, 2).paddedLeft(' ', 7);
        if (!r.ok)
            text << "  " << r.error;
        text << "\n";
    }
    text << (int)results.size() - failed << " of " << (int)results.size() << " files rendered, "
         << failed << " failed, in " << juce::String(seconds, 2) << " s\n";
    return text;
}
