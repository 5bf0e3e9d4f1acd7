#pragma once
// CResultsDialog: one content item shown to the user, with its type, its text,
// a button for its primary action (hidden when it has none) and the four
// actions every item may offer, each enabled by the item's actions mask: add
// to favourites, save to a file, send by SMS, send by e-mail. Modal; the item
// stays the caller's and outlives the dialog, which only "Назад" closes.
// User-interface thread only.

#include "app/Dialog.h"

class CTaggedData;

class CResultsDialog : public CDialogBase {
public:
    // Shows pItem modally over hWndParent; -1 without an item, else the
    // dialog's result (2 after "Назад").
    static int Run(HWND hWndParent, CTaggedData* pItem);

    int GetTemplateId() override;
    int GetMenuBarId() override;
    bool OnInitDialog() override;
    BOOL OnCommand(int nId, int nCode) override;

    CTaggedData* m_pTaggedData = nullptr;

private:
    void AddToFavorites();
    void SaveToFile();
    // Hands the display text to the message composer of that account.
    bool SendAsMessage(const char16_t* pszAccount);
    void ShowResult(const char16_t* pszText);
};
