/*
 * Reads the MemAvailable line of the kernel's memory report as bytes and makes it the open's read
 * budget, with the library default standing in when no figure is found.
 */
#include "VantixMemory.h"

#include "core/RescueIOContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* VantixMemoryReport = "/proc/meminfo";

int64_t VantixAvailableMemory() {
    FILE* report = VantixMemoryReport ? std::fopen(VantixMemoryReport, "r") : nullptr;
    if (!report) return -1;
    // Lines such as "MemAvailable:    8123456 kB".
    static constexpr char kKey[] = "MemAvailable:";
    char line[256];
    int64_t bytes = -1;
    while (std::fgets(line, sizeof line, report)) {
        if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
        char* end = nullptr;
        const long long kilobytes = std::strtoll(line + sizeof kKey - 1, &end, 10);
        // No digits after the key, a negative count, or one above INT64_MAX/1024 leaves -1;
        // 8123456 kB gives 8318418944 bytes.
        if (end != line + sizeof kKey - 1 && kilobytes >= 0 && kilobytes <= INT64_MAX / 1024)
            bytes = static_cast<int64_t>(kilobytes) * 1024;
        break;
    }
    std::fclose(report);
    return bytes;
}

int64_t VantixOpenReadBudget() {
    const int64_t available = VantixAvailableMemory();
    return available >= 0 ? available : kRescueDefaultMaxReadBytes;
}
