#pragma once
// The processor-time limit of a kept worker's next page. The system counts
// the process's user and system time together against the limit, in whole
// seconds, over the process's whole life; the page is to get at least the
// seconds it was given, and less than one more.
#include <sys/resource.h>

#include <cstdint>

namespace md::parser {

inline rlim_t processorLimit(const rusage &used, std::uint32_t seconds)
{
    constexpr std::uint64_t kMicro = 1000000;
    const std::uint64_t spent =
        static_cast<std::uint64_t>(used.ru_utime.tv_sec) * kMicro + static_cast<std::uint64_t>(used.ru_utime.tv_usec) +
        static_cast<std::uint64_t>(used.ru_stime.tv_sec) * kMicro + static_cast<std::uint64_t>(used.ru_stime.tv_usec);
    // What was used, to the next whole second, and the page's own on top.
    return static_cast<rlim_t>((spent + kMicro - 1) / kMicro) + seconds;
}

} // namespace md::parser
