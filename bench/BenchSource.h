// The movie a reader benchmark reads, named first on its command line: as
// the platform's filter graphs take it (UTF-16) and as the plug-in calls
// take it (ANSI).
#pragma once

#include <tarnix/TextConversion.h>

#include <cstdio>
#include <optional>
#include <string>

struct TBenchSource {
    std::wstring Path;
    std::string Ansi;
};

// The source of argv[1]; nothing, after `usage` went to the standard error,
// when there is none.
inline std::optional<TBenchSource> BenchSource(int argc, wchar_t** argv, const char* usage)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return std::nullopt;
    }
    return TBenchSource{argv[1], tarnix::text::LenientAnsi(argv[1])};
}
