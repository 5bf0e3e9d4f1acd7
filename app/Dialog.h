#pragma once
// The dialog framework and the simple screens built on it.
//
// CDialogBase runs a dialog from a dialog resource of the application: it
// gives the dialog its soft-key bar (from the menu resource GetMenuBarId()
// names, if any), makes it full-screen, routes OK, Cancel and the other
// commands to the virtual operations, and arranges the controls above the
// soft-key bar. The object lives in the dialog window's DWL_USER slot while the
// window exists; a modal dialog's object is the launcher's local variable and
// outlives the window. Everything here runs on the user-interface thread.

#include "platform/ui/UiTypes.h"

#include <string>

class CDialogBase {
public:
    HWND m_hWnd = nullptr;
    HWND m_hWndParent = nullptr;

    virtual ~CDialogBase() = default;
    virtual int GetTemplateId() = 0;
    // The soft-key bar's menu resource; 0 for none.
    virtual int GetMenuBarId() = 0;
    virtual bool OnInitDialog() { return true; }
    // Returns non-zero when the command was handled.
    virtual BOOL OnCommand(int /*nId*/, int /*nCode*/) { return 0; }
    virtual void OnPaint() {}
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual LRESULT OnMessage(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }

    // Runs the dialog modally: 1 for OK, 2 for Cancel, -1 when it could not be
    // made or its initialisation failed, or whatever EndDialog was given.
    int DoModal();
    // Creates the dialog modeless; m_hWnd must be null before.
    bool Create();
    // Centres the controls as a group (bStretch false) or scales the group
    // over the area above the soft-key bar (true), 10 pixels in from each side.
    void ArrangeControls(bool bStretch);

    static INT_PTR DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

protected:
    // A soft-key bar for this dialog from a menu resource; null on failure.
    HWND CreateSoftKeyBar(int nMenuId);
};

class CSplashDialog : public CDialogBase {
public:
    int GetTemplateId() override;
    int GetMenuBarId() override;
    bool OnInitDialog() override;
};

class CAboutDialog : public CDialogBase {
public:
    int GetTemplateId() override;
    int GetMenuBarId() override;
    void OnPaint() override;

    // The five lines the box shows.
    static std::u16string Text();
};

class CTutorialDialog : public CDialogBase {
public:
    int m_nPage = 0;
    const char16_t* m_pszText = nullptr;
    HWND m_hBarLast = nullptr;
    HWND m_hBarMiddle = nullptr;
    HWND m_hBarFirst = nullptr;

    int GetTemplateId() override;
    int GetMenuBarId() override;
    bool OnInitDialog() override;
    BOOL OnCommand(int nId, int nCode) override;
    void OnPaint() override;

    static constexpr int kPageCount = 3;
    static const char16_t* PageText(int nPage);

private:
    void ShowPage();
};

// The module handle of the application, for every resource load.
extern HINSTANCE g_hInstance;
