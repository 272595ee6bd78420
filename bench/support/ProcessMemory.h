#pragma once

#include <fstream>
#include <string>

namespace benchenv {

// A value of /proc/self/status in kB: "VmRSS:" (resident now), "VmHWM:" (the peak).
inline long statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Starts the peak resident set ("VmHWM:") again from the resident set now.
inline void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

} // namespace benchenv
