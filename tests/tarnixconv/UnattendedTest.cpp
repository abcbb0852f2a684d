// The pieces of a run that nobody watches (/exit), without a window: the
// answers an unattended question gets, the lines of the log, /exit found on
// any command line, the log's folder and the limits read from the
// environment.
#include "CommandLine.h"
#include "TBatchReport.h"
#include "TUnattendedPrompt.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace tarnix;

namespace {

struct AnswerCase {
    const char* Name;
    UINT Type;
    int Answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.Name; }

class UnattendedAnswers : public testing::TestWithParam<AnswerCase> {};

// Each question gets the answer that changes nothing, at once, and its text
// with the caption is recorded.
TEST_P(UnattendedAnswers, AreTheOnesThatChangeNothingAndTheTextIsRecorded)
{
    std::vector<std::wstring> recorded;
    TUnattendedPrompt prompt([&](const std::wstring& text) { recorded.push_back(text); });
    EXPECT_EQ(prompt.Message(nullptr, L"Replace out.avi?", L"Tarnix Reader Codec", GetParam().Type),
              GetParam().Answer);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], L"Tarnix Reader Codec: Replace out.avi?");
}

INSTANTIATE_TEST_SUITE_P(
    Types, UnattendedAnswers,
    testing::Values(AnswerCase{"ok", MB_OK | MB_ICONERROR, IDOK},
                    AnswerCase{"yes no", MB_YESNO | MB_ICONQUESTION, IDNO},
                    AnswerCase{"yes no, yes the default", MB_YESNO | MB_DEFBUTTON1, IDNO},
                    AnswerCase{"yes no cancel", MB_YESNOCANCEL, IDNO},
                    AnswerCase{"ok cancel", MB_OKCANCEL, IDCANCEL},
                    AnswerCase{"retry cancel", MB_RETRYCANCEL, IDCANCEL},
                    AnswerCase{"cancel try continue", MB_CANCELTRYCONTINUE, IDCANCEL},
                    AnswerCase{"abort retry ignore", MB_ABORTRETRYIGNORE, IDABORT}));

TEST(UnattendedPrompt, FileDialogsAreCancelledAndSaySo)
{
    std::vector<std::wstring> recorded;
    TUnattendedPrompt prompt([&](const std::wstring& text) { recorded.push_back(text); });
    std::wstring path = L"as it was";
    EXPECT_FALSE(prompt.OpenFile(nullptr, {}, path));
    EXPECT_FALSE(prompt.SaveFile(nullptr, {}, path));
    EXPECT_EQ(path, L"as it was");
    EXPECT_EQ(recorded.size(), 2u);
}

struct LineCase {
    const char* Name;
    TLogTime Time;
    std::wstring Text;
    std::string Line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.Name; }

class BatchLogLines : public testing::TestWithParam<LineCase> {};

TEST_P(BatchLogLines, AreOneLineEachWithTheTime)
{
    EXPECT_EQ(BatchLogLine(GetParam().Time, GetParam().Text), GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchLogLines,
    testing::Values(
        LineCase{"plain", {2026, 12, 5, 9, 4, 7}, L"Run over; exit code 0", "2026-12-05 09:04:07  Run over; exit code 0\r\n"},
        LineCase{"line breaks and tabs become blanks",
                 {2026, 1, 31, 23, 59, 59},
                 L"Cannot open a.mpg:\n\tfirst\r\nsecond\n",
                 "2026-01-31 23:59:59  Cannot open a.mpg: first second\r\n"},
        LineCase{"Japanese in UTF-8",
                 {2027, 2, 3, 4, 5, 6},
                 L"ファイル a は開けません",
                 "2027-02-03 04:05:06  \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB a "
                 "\xE3\x81\xAF\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\r\n"}));

struct UnattendedParseCase {
    const char* Name;
    std::vector<std::wstring> Arguments;
    bool Unattended;
};

void PrintTo(const UnattendedParseCase& c, std::ostream* os) { *os << c.Name; }

class UnattendedParse : public testing::TestWithParam<UnattendedParseCase> {};

// /exit anywhere makes the run unattended, also on a command line that is
// wrong before or after it.
TEST_P(UnattendedParse, FindsExitAnywhere)
{
    EXPECT_EQ(ParseCommandLine(GetParam().Arguments).Unattended, GetParam().Unattended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedParse,
    testing::Values(UnattendedParseCase{"run and exit", {L"/run", L"/exit", L"a.mpg"}, true},
                    UnattendedParseCase{"in any case", {L"/run", L"/EXIT"}, true},
                    UnattendedParseCase{"after an unknown switch", {L"/bogus", L"/exit"}, true},
                    UnattendedParseCase{"without run", {L"/exit", L"a.mpg"}, true},
                    UnattendedParseCase{"run alone", {L"/run", L"a.mpg"}, false},
                    UnattendedParseCase{"a file named like it", {L"C:\\exit"}, false},
                    UnattendedParseCase{"nothing", {}, false}));

struct LogFolderCase {
    const char* Name;
    std::vector<std::wstring> Files;
    std::wstring Out;
    std::wstring Folder;
};

void PrintTo(const LogFolderCase& c, std::ostream* os) { *os << c.Name; }

class LogFolder : public testing::TestWithParam<LogFolderCase> {};

TEST_P(LogFolder, IsWhereTheOutputsGo)
{
    TCommandLine options;
    options.Files = GetParam().Files;
    options.OutputFolder = GetParam().Out;
    EXPECT_EQ(BatchLogFolder(options), GetParam().Folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFolder,
    testing::Values(LogFolderCase{"out given", {L"C:\\a\\x.mpg"}, L"D:\\out", L"D:\\out"},
                    LogFolderCase{"beside the first file", {L"C:\\a\\x.mpg", L"D:\\b\\y.mpg"}, L"", L"C:\\a\\"},
                    LogFolderCase{"neither", {}, L"", L""}));

struct LimitCase {
    const char* Name;
    const wchar_t* Value;
    uint32_t Limit;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.Name; }

class LimitText : public testing::TestWithParam<LimitCase> {};

TEST_P(LimitText, IsTakenOnlyWhenItIsAWholeNumberOfMilliseconds)
{
    EXPECT_EQ(LimitFromText(GetParam().Value, 30000), GetParam().Limit);
}

INSTANTIATE_TEST_SUITE_P(Cases, LimitText,
                         testing::Values(LimitCase{"not set", nullptr, 30000}, LimitCase{"empty", L"", 30000},
                                         LimitCase{"a number", L"1500", 1500}, LimitCase{"zero", L"0", 30000},
                                         LimitCase{"negative", L"-5", 30000}, LimitCase{"with a unit", L"15s", 30000},
                                         LimitCase{"a day", L"86400000", 86400000},
                                         LimitCase{"more than a day", L"86400001", 30000},
                                         LimitCase{"far too long", L"99999999999999999999", 30000}));

} // namespace
