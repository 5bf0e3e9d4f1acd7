#pragma once
// CHistoryDialog: the stored scan results, newest first, each a two-line entry
// with its date and time above its text. "Открыть" (or Enter, or choosing the
// selected entry again) acts on an entry at once or shows it in the results
// dialog; "Удалить" and "Удалить все" remove entries and hand what is left
// back to the store, which rewrites its file. The dialog works on copies of
// its own, taken once when it opens. Modal, user-interface thread only; the
// recognition worker is paused meanwhile, so the store does not change behind
// its back.

#include "app/Dialog.h"
#include "content/TaggedData.h"

class CHistory;

class CHistoryDialog : public CDialogBase {
public:
    explicit CHistoryDialog(CHistory& history);

    int GetTemplateId() override;
    int GetMenuBarId() override;
    bool OnInitDialog() override;
    BOOL OnCommand(int nId, int nCode) override;
    LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    int m_nSel = -1;                 // the selected entry of m_TaggedData, -1 for none
    HBRUSH m_hbrSelected = nullptr;  // the highlight brush; the system's, not deleted
    CTaggedDataList m_TaggedData;    // newest first, the dialog's own copies

private:
    bool IsValidSelection() const;
    void OpenSelected();
    void DeleteSelected();
    void DeleteAll();
    // Hands the entries to the store, oldest first.
    void StoreEntries();
    void DrawEntry(const DRAWITEMSTRUCT& item);
    HWND List() const;

    CHistory& m_History;
};
