// The owners and scopes of common/ against the real system objects: what
// they give back, and when.
#include <tarnix/GdiScope.h>
#include <tarnix/UniqueHandle.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace tarnix;

TEST(Owners, CheckedCloseReportsTheSystemsAnswerAndEmptiesTheOwner)
{
    test::TempDir dir;
    ScopedHandle file(CreateFileW(dir.File(L"closed.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    const HANDLE raw = file.get();
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file);
    DWORD flags = 0;
    EXPECT_EQ(GetHandleInformation(raw, &flags), FALSE);  // really closed
    EXPECT_FALSE(file.Close());  // nothing left to close
}

TEST(Owners, SelectedObjectComesBackAtTheScopesEnd)
{
    ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_FONT);
    ScopedGdiObject font(CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
    ASSERT_TRUE(font);
    {
        const ScopedSelectObject selected(dc.get(), font.get());
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), font.get());
        {
            // A failed selection leaves the font in place and undoes nothing.
            const ScopedSelectObject none(dc.get(), nullptr);
        }
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), font.get());
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), before);
}

TEST(Owners, WindowDcIsTheWindowsAndGoesBack)
{
    ScopedWindow window(CreateWindowExW(0, L"STATIC", L"dc", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    HDC raw = nullptr;
    {
        const ScopedGetDC dc(window.get());
        ASSERT_TRUE(dc);
        raw = dc.get();
        EXPECT_EQ(WindowFromDC(dc.get()), window.get());
    }
    // A released common DC no longer belongs to the window.
    EXPECT_EQ(ReleaseDC(window.get(), raw), 0);
}
