// The code that recording runs for every frame, asked of the processor in one go. A release build lays those functions side by
// side at the front of the program's code, the busiest first, between two markers that the list of their order names first and
// after them (cmake/tovuserver.order, development.md). A camera's thread wakes for each frame after tens of milliseconds asleep,
// while other threads had its core, and finds most of that code gone from the core's caches, which it then meets a miss at a
// time as the frame's road runs into it. WarmHotCode asks for the busiest 64 KiB of it at once, as software prefetches of the
// lowest locality (into the second-level cache where the processor tells the levels apart), so that those lines come together,
// and while the wake's first system call runs. Where the program was linked without that order, the markers do not enclose the
// code, and nothing is asked for.
//
// Any thread may call it; it only reads.
#pragma once

extern "C" void tovu_hot_code_begin();
extern "C" void tovu_hot_code_end();

void WarmHotCode();
