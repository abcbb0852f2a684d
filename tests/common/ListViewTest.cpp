// The list-view wrapper against a real report-style list view under the
// virtual display: columns, items inserted and deleted in place, item texts
// read back whole (past the first buffer the wrapper offers, and outside the
// prefix's code page), the selection and an item's bounds.
#include <tarnix/TListView.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

using tarnix::ScopedWindow;
using tarnix::TListView;

namespace {

class ListViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&controls));
        top_.reset(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 600, 400, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(top_);
        HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0,
                                    0, 580, 360, top_.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(list, nullptr);
        list_ = TListView(list);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(list_.InsertColumn(i, kColumns[i], 150 + i));
    }

    void Select(int index)
    {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageW(list_.Handle(), LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
    }

    static constexpr const wchar_t* kColumns[] = {L"Output", L"Source", L"Status"};
    ScopedWindow top_;
    TListView list_;
};

TEST_F(ListViewTest, ColumnsGoWhereTheyAreInserted)
{
    for (int i = 0; i < 3; ++i) {
        wchar_t caption[32] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = caption;
        column.cchTextMax = 32;
        ASSERT_TRUE(SendMessageW(list_.Handle(), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(std::wstring(caption), kColumns[i]);
        EXPECT_EQ(column.cx, 150 + i);
    }
}

TEST_F(ListViewTest, ItemsAreInsertedAndDeletedInPlace)
{
    EXPECT_EQ(list_.InsertItem(0, L"b"), 0);
    EXPECT_EQ(list_.InsertItem(1, L"c"), 1);
    EXPECT_EQ(list_.InsertItem(0, L"a"), 0);
    ASSERT_EQ(list_.ItemCount(), 3);
    EXPECT_EQ(list_.ItemText(0, 0), L"a");
    EXPECT_EQ(list_.ItemText(1, 0), L"b");
    EXPECT_EQ(list_.ItemText(2, 0), L"c");

    EXPECT_TRUE(list_.DeleteItem(1));
    ASSERT_EQ(list_.ItemCount(), 2);
    EXPECT_EQ(list_.ItemText(0, 0), L"a");
    EXPECT_EQ(list_.ItemText(1, 0), L"c");
    EXPECT_FALSE(list_.DeleteItem(5));
    EXPECT_EQ(list_.ItemCount(), 2);
}

TEST_F(ListViewTest, ItemTextsComeBackWhole)
{
    std::wstring longText;
    for (int i = 0; i < 5000; ++i)
        longText += i % 100 == 99 ? L'\u5909' : static_cast<wchar_t>(L'A' + i % 26);
    const std::wstring texts[] = {
        L"",
        L"D:\\v\\clip_mpg_tarnix.avi",
        L"\u30d5\u30a1\u30a4\u30eb D:\\\u6620\u753b.mpg \u306f\u958b\u3051\u307e\u305b\u3093",
        std::wstring(255, L'x'),  // exactly the first buffer less its NUL
        std::wstring(256, L'y'),
        longText,
    };
    ASSERT_EQ(list_.InsertItem(0, L"first"), 0);
    for (const std::wstring& text : texts) {
        for (int column = 0; column < 3; ++column) {
            list_.SetItemText(0, column, text);
            list_.Update(0);
            const std::wstring read = list_.ItemText(0, column);
            EXPECT_EQ(read.size(), text.size()) << "column " << column;
            EXPECT_TRUE(read == text) << "column " << column << ", " << text.size() << " characters";
        }
    }
}

TEST_F(ListViewTest, MissingItemsReadAsNothing)
{
    ASSERT_EQ(list_.InsertItem(0, L"only"), 0);
    EXPECT_EQ(list_.ItemText(1, 0), L"");
    EXPECT_EQ(list_.ItemText(-1, 0), L"");
    RECT bounds{1, 2, 3, 4};
    EXPECT_FALSE(list_.ItemBounds(1, bounds));
    EXPECT_FALSE(list_.ItemBounds(-1, bounds));

    const TListView none;
    EXPECT_EQ(none.ItemCount(), 0);
    EXPECT_EQ(none.SelectedIndex(), -1);
    EXPECT_EQ(none.ItemText(0, 0), L"");
    EXPECT_FALSE(TListView().InsertColumn(0, L"x", 10));
    EXPECT_EQ(TListView().InsertItem(0, L"x"), -1);
}

TEST_F(ListViewTest, SelectionAndBounds)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(list_.InsertItem(i, std::to_wstring(i)), i);
    EXPECT_EQ(list_.SelectedIndex(), -1);
    Select(2);
    EXPECT_EQ(list_.SelectedIndex(), 2);
    Select(1);
    EXPECT_EQ(list_.SelectedIndex(), 1) << "the first selected one";

    RECT first{}, second{};
    ASSERT_TRUE(list_.ItemBounds(0, first));
    ASSERT_TRUE(list_.ItemBounds(1, second));
    EXPECT_GT(first.right - first.left, 0);
    EXPECT_GT(first.bottom - first.top, 0);
    EXPECT_EQ(second.top, first.bottom) << "rows follow each other";
    EXPECT_EQ(second.left, first.left);
}

} // namespace
