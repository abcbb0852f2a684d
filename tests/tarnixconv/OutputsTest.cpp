// The window never replaces a file the user did not ask it to replace: a
// new job's output is a free name whether it comes through "Add Job" or a
// drop, the run asks once about outputs that exist, and a completed job is
// not converted again until the user asks for it. The estimated size of
// each job shows in the list and in the job edit dialog. Real files, the
// real export, outputs read back by ffprobe.
#include "JobsUiFixture.h"
#include "TItemEditForm.h"
#include "jobmodel/OutputSizeEstimate.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace tarnix;
using namespace tarnix::test;

namespace {

using F = TMainForm;
using D = TItemEditForm;

constexpr wchar_t kCompleted[] = L"Completed";
constexpr wchar_t kSkipped[] = L"Skipped: the output file exists";
const std::string kUserText = "the user's own notes, not a movie\r\n";

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

enum class Way { Dialog, Drop };

// What is there before the last job is added (the list's own jobs are
// added the same way).
enum class Before {
    SameSourceInTheList,   // a job of the same source
    ExistingFile,          // a file of the user's at the name
    ExistingFiles,         // at the name and at its -2
    FileOfAnEarlierRun,    // the output of a run whose job is gone
    NameOfAJobOfTheList,   // another job's output was edited to the name
};

struct CollisionCase {
    const char* Name;
    Way How;
    Before What;
    std::vector<std::wstring> ExpectedNames;  // the outputs' file names, in the list's order
};

void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.Name; }

class OutputsTest : public JobsUiTest {
protected:
    std::wstring clip;
    std::map<std::wstring, std::string> userFiles;  // files that must stay as they are

    void Add(Way how, const std::wstring& path)
    {
        if (how == Way::Dialog) {
            AddJob(path);
        } else {
            dialogs.OnNextDialog([](HWND d) { DialogClick(d, TItemEditForm::OKButton); });
            Drop({path});
            Pump();
        }
    }
    void UserFile(const std::wstring& name)
    {
        WriteFileBytes(dir.File(name), kUserText);
        userFiles[dir.File(name)] = kUserText;
    }
    void Run()
    {
        ASSERT_TRUE(Click(F::RunButton));
        Pump();
    }
    std::vector<std::wstring> Statuses() const
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < Count(); ++i)
            out.push_back(Status(i));
        return out;
    }
    void Prepare(Before what, Way how)
    {
        switch (what) {
        case Before::SameSourceInTheList:
            Add(how, clip);
            break;
        case Before::ExistingFile:
            UserFile(L"clip_tpat_tarnix.avi");
            break;
        case Before::ExistingFiles:
            UserFile(L"clip_tpat_tarnix.avi");
            UserFile(L"clip_tpat_tarnix-2.avi");
            break;
        case Before::FileOfAnEarlierRun:
            Add(how, clip);
            Run();
            userFiles[Form().Job(0)->Output] = ReadFileBytes(Form().Job(0)->Output);
            Form().Jobs().Remove(Form().Jobs().KeyAt(0));
            break;
        case Before::NameOfAJobOfTheList: {
            Add(how, Source(L"other.tpat", VideoAudio()));
            TConvertJobItem edited = *Form().Job(0);
            edited.Output = dir.File(L"clip_tpat_tarnix.avi");
            Form().Jobs().Edit(Form().Jobs().KeyAt(0), edited);
            break;
        }
        }
    }
};

class OutputCollision : public OutputsTest, public testing::WithParamInterface<CollisionCase> {};

TEST_P(OutputCollision, GivesEachJobAFreeOutputAndReplacesNoFile)
{
    const CollisionCase& c = GetParam();
    Create();
    clip = Source(L"clip.tpat", VideoAudio());
    Prepare(c.What, c.How);
    Add(c.How, clip);

    ASSERT_EQ(Count(), int(c.ExpectedNames.size()));
    std::set<std::wstring> outputs;
    for (int i = 0; i < Count(); ++i) {
        EXPECT_EQ(Form().Job(i)->Output, dir.File(c.ExpectedNames[size_t(i)])) << i;
        EXPECT_EQ(ItemText(i, F::ColumnOutput), Form().Job(i)->Output) << i;
        outputs.insert(Form().Job(i)->Output);
    }
    EXPECT_EQ(outputs.size(), size_t(Count()));  // each job's output its own

    // A run replaces nothing that was there: it asks nothing, since no
    // waiting job's output exists, and every job completes.
    Run();
    for (int i = 0; i < Count(); ++i) {
        if (Status(i) == kCompleted)
            EXPECT_TRUE(Ffprobe(Form().Job(i)->Output).ok) << i;
    }
    EXPECT_EQ(Status(Count() - 1), kCompleted);
    for (const auto& [path, bytes] : userFiles)
        EXPECT_EQ(ReadFileBytes(path), bytes) << Narrow(path);
    ExpectScriptsDone();
}

std::vector<CollisionCase> CollisionCases()
{
    std::vector<CollisionCase> cases;
    for (Way how : {Way::Dialog, Way::Drop}) {
        const bool d = how == Way::Dialog;
        cases.push_back({d ? "SameSourceTwiceByDialog" : "SameSourceTwiceByDrop", how, Before::SameSourceInTheList,
                         {L"clip_tpat_tarnix.avi", L"clip_tpat_tarnix-2.avi"}});
        cases.push_back({d ? "ExistingFileByDialog" : "ExistingFileByDrop", how, Before::ExistingFile,
                         {L"clip_tpat_tarnix-2.avi"}});
        cases.push_back({d ? "ExistingFilesByDialog" : "ExistingFilesByDrop", how, Before::ExistingFiles,
                         {L"clip_tpat_tarnix-3.avi"}});
        cases.push_back({d ? "FileOfAnEarlierRunByDialog" : "FileOfAnEarlierRunByDrop", how,
                         Before::FileOfAnEarlierRun, {L"clip_tpat_tarnix-2.avi"}});
        cases.push_back({d ? "NameOfAJobOfTheListByDialog" : "NameOfAJobOfTheListByDrop", how,
                         Before::NameOfAJobOfTheList, {L"clip_tpat_tarnix.avi", L"clip_tpat_tarnix-2.avi"}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputCollision, testing::ValuesIn(CollisionCases()),
                         [](const testing::TestParamInfo<CollisionCase>& info) { return std::string(info.param.Name); });

TEST_F(OutputsTest, TheAddJobDialogProposesTheFreeName)
{
    Create();
    clip = Source(L"clip.tpat", VideoAudio());
    UserFile(L"clip_tpat_tarnix.avi");
    std::wstring shown;
    AddJob(clip, [&](HWND d) {
        shown = DialogText(d, D::OutputEdit);
        DialogClick(d, D::OKButton);
    });
    EXPECT_EQ(shown, dir.File(L"clip_tpat_tarnix-2.avi"));
    ExpectScriptsDone();
}

// The one question of a run about outputs that exist, and its answers.
struct AnswerCase {
    const char* Name;
    int Button;
    bool Runs;      // the run goes ahead
    bool Replaced;  // the existing file was replaced
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.Name; }

class ExistingOutputQuestion : public OutputsTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ExistingOutputQuestion, IsAskedOnceForTheRunAndDecidesForEveryJobNamed)
{
    const AnswerCase& c = GetParam();
    Create();
    AddJobs(3);
    // Files turn up at two outputs after their jobs were added (another
    // program, the user); the third output is free.
    const std::wstring first = Form().Job(0)->Output;
    const std::wstring third = Form().Job(2)->Output;
    WriteFileBytes(first, kUserText);
    WriteFileBytes(third, kUserText);

    prompt.AnswerMessage(c.Button);
    Run();
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find(first + L"\n"), std::wstring::npos);
    EXPECT_NE(messages[0].text.find(third + L"\n"), std::wstring::npos);
    EXPECT_EQ(messages[0].text.find(Form().Job(1)->Output), std::wstring::npos);
    EXPECT_EQ(messages[0].type, UINT(MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_EQ(messages[0].owner, Form().Handle());

    if (!c.Runs) {
        EXPECT_EQ(exports, 0);
        EXPECT_EQ(Statuses(), (std::vector<std::wstring>{L"", L"", L""}));
    } else if (c.Replaced) {
        EXPECT_EQ(exports, 3);
        EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, kCompleted, kCompleted}));
    } else {
        EXPECT_EQ(exportedOutputs, (std::vector<std::wstring>{Form().Job(1)->Output}));
        EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kSkipped, kCompleted, kSkipped}));
    }
    for (const std::wstring& path : {first, third}) {
        if (c.Replaced)
            EXPECT_TRUE(Ffprobe(path).ok) << Narrow(path);
        else
            EXPECT_EQ(ReadFileBytes(path), kUserText) << Narrow(path);
    }
    ExpectScriptsDone();
}

INSTANTIATE_TEST_SUITE_P(Answers, ExistingOutputQuestion,
                         testing::Values(AnswerCase{"YesReplaces", IDYES, true, true},
                                         AnswerCase{"NoSkipsThoseJobs", IDNO, true, false},
                                         AnswerCase{"CancelRunsNothing", IDCANCEL, false, false}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.Name); });

TEST_F(OutputsTest, ACompletedJobRunsAgainOnlyWhenTheUserAsksForIt)
{
    Create();
    AddJobs(2);
    Run();
    EXPECT_EQ(exports, 2);
    const std::string firstOutput = ReadFileBytes(Form().Job(0)->Output);
    // Run again: nothing to do, nothing asked, nothing written.
    Run();
    EXPECT_EQ(exports, 2);
    EXPECT_TRUE(prompt.Messages().empty());
    // "Run Again" on the second job: it waits, and the next run converts it
    // after asking about its output (now there from the first run).
    Select(1);
    Menu(F::N4);
    EXPECT_EQ(Status(1), L"");
    EXPECT_EQ(Status(0), kCompleted);
    prompt.AnswerMessage(IDYES);
    Run();
    EXPECT_EQ(exportedOutputs, (std::vector<std::wstring>{Form().Job(0)->Output, Form().Job(1)->Output,
                                                          Form().Job(1)->Output}));
    EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, kCompleted}));
    EXPECT_EQ(ReadFileBytes(Form().Job(0)->Output), firstOutput);
    ExpectScriptsDone();
}

TEST_F(OutputsTest, TheListAndTheDialogShowTheEstimatedSize)
{
    Create();
    testpattern::Pattern big = testpattern::VideoPattern(640, 480, 300, 25);
    testpattern::AddAudio(big, 48000, 2, 16, 576000);
    const std::wstring source = Source(L"big.tpat", big);
    std::wstring reference, plain, soundOnly, none;
    AddJob(source, [&](HWND d) {
        reference = DialogText(d, D::SizeLabel);
        DialogClick(d, D::RefAVICheckBox);  // pictures
        plain = DialogText(d, D::SizeLabel);
        DialogClick(d, D::EnableVideo);
        soundOnly = DialogText(d, D::SizeLabel);
        DialogClick(d, D::EnableAudio);
        none = DialogText(d, D::SizeLabel);
        DialogClick(d, D::EnableAudio);
        DialogClick(d, D::EnableVideo);
        DialogClick(d, D::OKButton);
    });
    // 300 pictures of 921600 bytes and 2.3 MB of sound; the reference
    // stream instead of the pictures is small.
    EXPECT_EQ(plain, L"Estimated size: 278.8 MB");
    EXPECT_EQ(soundOnly, L"Estimated size: 2.3 MB");
    EXPECT_EQ(none, L"Estimated size: 0 bytes");
    EXPECT_EQ(reference, L"Estimated size: 2.3 MB");
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(ItemText(0, F::ColumnSize), FormatSize(EstimateOutputBytes(*Form().Job(0))));
    EXPECT_EQ(ItemText(0, F::ColumnSize), L"278.8 MB");
    ExpectScriptsDone();
}

} // namespace
