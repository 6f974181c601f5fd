#pragma once

// One note of a finished take, positions in quarter notes from the take origin.
struct NoteInfo
{
    double startPosition = 0.0;
    int noteNumber = 0;
    double duration = 0.0;
    int velocity = 0;
    double endPosition = 0.0;
    int channel = 1; // 1..16, as played

    bool operator==(const NoteInfo&) const = default;
};
