// A report-style list view seen through the few calls the programs make of
// it: columns, items with a text per column, the selected item, an item's
// place. It does not own the control (its parent window does) and keeps
// nothing but the handle; a null handle does nothing and reads as empty.
#pragma once

#include <windows.h>

#include <string>

namespace tarnix {

class TListView {
public:
    explicit TListView(HWND list = nullptr) noexcept : list_(list) {}

    HWND Handle() const noexcept { return list_; }

    // Inserts column `index` with its header text and width in pixels;
    // true when it went to that index.
    bool InsertColumn(int index, const wchar_t* caption, int width);

    // Inserts an item at `index` with `text` in the first column; the index
    // it got, or -1 when it could not be inserted.
    int InsertItem(int index, const std::wstring& text);
    // Deletes the item (the list sends LVN_DELETEITEM for it first).
    bool DeleteItem(int index);
    // The text of `column` (0: the item's own) of item `index`.
    void SetItemText(int index, int column, const std::wstring& text);
    // The whole text, however long; empty for an item or column that is
    // not there.
    std::wstring ItemText(int index, int column) const;
    // Redraws the item (and arranges the list anew when it auto-arranges).
    void Update(int index);

    int ItemCount() const;
    // The first selected item; -1 when none is.
    int SelectedIndex() const;
    // The item's whole row, in the list's client coordinates; false when
    // there is no such item.
    bool ItemBounds(int index, RECT& bounds) const;

private:
    HWND list_;
};

} // namespace tarnix
