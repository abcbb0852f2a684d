// The reader's COM on the threads that use it: every thread that opens a
// source gets COM for that source's life, whatever other threads did
// before, and is left with the COM it had.
#include "MovieFiles.h"
#include "ReaderFile.h"
#include "Threads.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <functional>
#include <string>

using namespace tarnix;
using namespace tarnix::test;

namespace {

struct ThreadOutcome {
    bool opened = false;
    int frame = -1;
    HRESULT comAfterClose = E_FAIL;
};

} // namespace

TEST(ReaderCom, EachThreadThatOpensASourceHasComForItAndIsLeftWithout)
{
    TempDir dir;
    MovieRecipe recipe;
    recipe.AudioCodec = "";
    recipe.Frames = 10;
    const std::wstring movie = MakeMovie(dir, L"movie.avi", recipe);
    ASSERT_FALSE(movie.empty());

    // One thread after the other, none with COM of its own: the first must
    // not make the reader believe that the second has COM too.
    for (int thread = 0; thread < 3; ++thread) {
        SCOPED_TRACE(thread);
        ThreadOutcome outcome;
        RunOnNewThread([&] {
            {
                ReaderFile file(movie);
                outcome.opened = file.Opened();
                if (outcome.opened)
                    outcome.frame = file.FrameNumberAt(3);
            }
            outcome.comAfterClose = ProbeCom(COINIT_APARTMENTTHREADED);
        });
        EXPECT_TRUE(outcome.opened);
        EXPECT_EQ(outcome.frame, 3);
        EXPECT_EQ(outcome.comAfterClose, S_OK);  // the reader's COM ended with the source
    }
}

TEST(ReaderCom, AThreadInTheMultiThreadedApartmentKeepsIt)
{
    TempDir dir;
    MovieRecipe recipe;
    recipe.AudioCodec = "";
    recipe.Frames = 10;
    const std::wstring movie = MakeMovie(dir, L"movie.avi", recipe);
    ASSERT_FALSE(movie.empty());

    ThreadOutcome outcome;
    RunOnNewThread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            ReaderFile file(movie);
            outcome.opened = file.Opened();
            if (outcome.opened)
                outcome.frame = file.FrameNumberAt(5);
        }
        outcome.comAfterClose = ProbeCom(COINIT_MULTITHREADED);
        CoUninitialize();
    });
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.frame, 5);
    EXPECT_EQ(outcome.comAfterClose, S_FALSE);  // still the thread's own apartment
}
