#pragma once

// Where an event came in its block and where the exact live timing sends it,
// in samples from the block's start (before the latency; may lie outside the
// block).
struct ExactPlace
{
    int came;
    int target;
};
