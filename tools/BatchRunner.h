#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Renders many files at once, each in a process of its own (the processor
// and its log are per process), so one bad file never stops the others and
// no file's result depends on the order or on what runs beside it.
class BatchRunner
{
public:
    struct FileResult
    {
        juce::File input;
        juce::File output;
        bool ok = false;
        int notesIn = 0;
        int notesOut = 0;
        double seconds = 0.0;
        juce::String error;
    };

    // The render program, the files, the folder, the options for each render
    // and how many run at once (0: one per core).
    BatchRunner(juce::File program, juce::Array<juce::File> inputs, juce::File outputDir,
                juce::StringArray renderArguments, int jobs);

    // Where an input's result goes; inputs with the same name would collide.
    static juce::String checkNames(const juce::Array<juce::File>& inputs,
                                   const juce::File& outputDir);

    // Runs them all; onFileDone is called (from worker threads, one at a
    // time) after each file with the number done so far.
    std::vector<FileResult> run(const std::function<void(int done, int total)>& onFileDone);

    // The table printed at the end.
    static juce::String table(const std::vector<FileResult>& results, double seconds);

private:
    FileResult renderOne(const juce::File& input) const;

    juce::File program;
    juce::Array<juce::File> inputs;
    juce::File outputDir;
    juce::StringArray renderArguments;
    int jobs;
};
