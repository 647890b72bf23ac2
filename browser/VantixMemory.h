#pragma once

#include <cstdint>

// The memory the machine has available, which sets the read budget of the
// browser's opens: a model that fits in the machine opens, and a hostile
// file cannot make an open take more than the machine can give without
// pushing other programs out (all of its physical memory would).

// The kernel's report of the machine's memory that VantixAvailableMemory
// reads: "/proc/meminfo" (tests point it at a report of their own).
extern const char* VantixMemoryReport;

// The bytes of memory available for new work without swapping, as the
// report's "MemAvailable:" line gives them (in kB); -1 when the report
// cannot be read or has no such line.
int64_t VantixAvailableMemory();

// The read budget (RescueIOContext::MaxReadBytes) of an open that starts
// now: the memory available, or the library's default when that is not
// known.
int64_t VantixOpenReadBudget();
