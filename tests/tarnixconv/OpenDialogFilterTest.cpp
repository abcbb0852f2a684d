// The open dialog's filter composed from the plug-in list's: the plug-ins'
// entries unchanged and first, the reader's movie containers, every file
// last; each entry a label and its patterns.
#include "OpenDialogFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarnix::OpenDialogFilter;

const std::wstring kMovies = L"*.avi;*.mpg;*.mpeg;*.asf;*.mp4;*.m4v;*.mov;*.mkv;*.webm;*.ts;*.m2ts;*.mts;*.wmv;*.flv;"
                             L"*.ogv;*.vob";
const std::wstring kTail = L"Movie Files (" + kMovies + L")|" + kMovies + L"|All Files (*.*)|*.*";

std::vector<std::wstring> Split(const std::wstring& filter)
{
    std::vector<std::wstring> parts;
    std::size_t pos = 0;
    for (std::size_t bar; (bar = filter.find(L'|', pos)) != std::wstring::npos; pos = bar + 1)
        parts.push_back(filter.substr(pos, bar - pos));
    parts.push_back(filter.substr(pos));
    return parts;
}

struct TCase {
    const char* Name;
    std::wstring PluginFilter;
    std::wstring Expected;
};

const TCase kCases[] = {
    {"no plug-in filter", L"", kTail},
    {"the test patterns and the reader",
     L"Movie Files (*.tpat;*.avi;*.mpg;*.mpeg;*.asf)|*.tpat;*.avi;*.mpg;*.mpeg;*.asf|Test Patterns (*.tpat)|*.tpat|"
     L"Movie Files (*.avi;*.mpg;*.mpeg;*.asf)|*.avi;*.mpg;*.mpeg;*.asf",
     L"Movie Files (*.tpat;*.avi;*.mpg;*.mpeg;*.asf)|*.tpat;*.avi;*.mpg;*.mpeg;*.asf|Test Patterns (*.tpat)|*.tpat|"
     L"Movie Files (*.avi;*.mpg;*.mpeg;*.asf)|*.avi;*.mpg;*.mpeg;*.asf|" + kTail},
    {"a plug-in with non-ASCII text", L"動画 (*.dv)|*.dv", L"動画 (*.dv)|*.dv|" + kTail},
};

TEST(OpenDialogFilter, ThePlugInsEntriesThenTheMovieContainersThenEveryFile)
{
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        const std::wstring filter = OpenDialogFilter(c.PluginFilter);
        EXPECT_EQ(filter, c.Expected);
        // Labels and patterns alternate: an even count, no empty part, and
        // "All Files" the last pair.
        const std::vector<std::wstring> parts = Split(filter);
        ASSERT_EQ(parts.size() % 2, 0u);
        for (const std::wstring& part : parts)
            EXPECT_FALSE(part.empty());
        EXPECT_EQ(parts[parts.size() - 2], L"All Files (*.*)");
        EXPECT_EQ(parts.back(), L"*.*");
    }
}

// Every kind the reader opens through the system's splitters is in the
// movie entry: the containers a user most often has.
TEST(OpenDialogFilter, TheMovieEntryHoldsTheContainersTheReaderOpens)
{
    const std::vector<std::wstring> parts = Split(OpenDialogFilter(L""));
    ASSERT_EQ(parts.size(), 4u);
    const std::wstring patterns = L";" + parts[1] + L";";
    for (const wchar_t* kind : {L"*.avi", L"*.mpg", L"*.mpeg", L"*.asf", L"*.mp4", L"*.m4v", L"*.mov", L"*.mkv",
                                L"*.webm", L"*.ts", L"*.m2ts", L"*.mts", L"*.wmv", L"*.flv", L"*.ogv", L"*.vob"}) {
        EXPECT_NE(patterns.find(std::wstring(L";") + kind + L";"), std::wstring::npos) << kind;
        EXPECT_NE(parts[0].find(kind), std::wstring::npos) << kind << " not named in the label";
    }
}

} // namespace
