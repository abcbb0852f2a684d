#include <tarnix/TListView.h>

#include <commctrl.h>

namespace tarnix {

namespace {

// The first buffer ItemText offers; it doubles until the text fits.
constexpr int kFirstItemTextSize = 256;

} // namespace

bool TListView::InsertColumn(int index, const wchar_t* caption, int width)
{
    if (list_ == nullptr)
        return false;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(caption);
    column.cx = width;
    column.iSubItem = index;
    return SendMessageW(list_, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)) == index;
}

int TListView::InsertItem(int index, const std::wstring& text)
{
    if (list_ == nullptr)
        return -1;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool TListView::DeleteItem(int index) { return SendMessageW(list_, LVM_DELETEITEM, index, 0) != FALSE; }

void TListView::SetItemText(int index, int column, const std::wstring& text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list_, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

std::wstring TListView::ItemText(int index, int column) const
{
    if (list_ == nullptr || index < 0 || index >= ItemCount())
        return {};
    // The list says only how much it copied: a text that fills the buffer
    // may have been cut, so it is asked again with twice the room.
    for (int size = kFirstItemTextSize;; size *= 2) {
        std::wstring text(static_cast<size_t>(size), L'\0');
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = size;
        const int copied =
            static_cast<int>(SendMessageW(list_, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item)));
        if (copied < size - 1) {
            text.resize(static_cast<size_t>(copied));
            return text;
        }
    }
}

void TListView::Update(int index) { SendMessageW(list_, LVM_UPDATE, index, 0); }

int TListView::ItemCount() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }

int TListView::SelectedIndex() const
{
    if (list_ == nullptr)
        return -1;
    return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

bool TListView::ItemBounds(int index, RECT& bounds) const
{
    RECT rc{LVIR_BOUNDS, 0, 0, 0};
    if (index < 0 || SendMessageW(list_, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc)) == FALSE)
        return false;
    bounds = rc;
    return true;
}

} // namespace tarnix
