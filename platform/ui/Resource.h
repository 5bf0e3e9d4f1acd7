#pragma once
// The application's resources: dialog templates, menus, strings, bitmaps and
// icons, registered by the application at start-up under its module handle
// and found again by type and identifier, as the phone's resource loader does.
//
// Resources are plain data in the program (the application keeps them in a
// readable text form in its sources); dialog sizes and positions are in dialog
// units, turned into pixels with the screen font's base units when a dialog is
// created.

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <vector>

inline const LPCWSTR RT_BITMAP = MAKEINTRESOURCEW(2);
inline const LPCWSTR RT_ICON = MAKEINTRESOURCEW(3);
inline const LPCWSTR RT_MENU = MAKEINTRESOURCEW(4);
inline const LPCWSTR RT_DIALOG = MAKEINTRESOURCEW(5);
inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(6);

// One control of a dialog template. pszClass is "STATIC", "BUTTON", "EDIT" or
// "LISTBOX"; nImageId names the bitmap of an SS_BITMAP picture.
struct DLGITEMTEMPLATEW {
    LPCWSTR pszClass;
    LPCWSTR pszText;
    WORD id;
    DWORD style;
    short x;
    short y;
    short cx;
    short cy;
    WORD nImageId;
};

struct DLGTEMPLATEW {
    DWORD style;
    short cx;
    short cy;
    LPCWSTR pszFont;
    WORD nPointSize;
    const DLGITEMTEMPLATEW* pItems;
    int nItems;
};

// A menu resource: items, each a command, a separator or a popup with items of
// its own. The soft-key bar made from a menu shows its first item on the left
// soft key and its second on the right.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

struct MENUITEMTEMPLATEW {
    UINT nFlags;
    UINT nId;
    LPCWSTR pszText;
    const MENUITEMTEMPLATEW* pSub;
    int nSub;
};

struct MENUTEMPLATEW {
    const MENUITEMTEMPLATEW* pItems;
    int nItems;
};

// A bitmap is drawn by a function when first loaded: pixels are RGB, row-major.
struct BITMAPTEMPLATE {
    int nWidth;
    int nHeight;
    void (*pfnDraw)(std::uint8_t* pRgb, int nWidth, int nHeight);
};

// Registers one resource of the module; pData points to a DLGTEMPLATEW,
// MENUTEMPLATEW, BITMAPTEMPLATE or (for RT_STRING) a null-terminated string,
// and must live as long as the program.
void RegisterResource(HINSTANCE hModule, LPCWSTR pszType, unsigned nId, const void* pData);

HRSRC FindResourceW(HMODULE hModule, LPCWSTR pszName, LPCWSTR pszType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResource);
LPVOID LockResource(HGLOBAL hData);

int LoadStringW(HINSTANCE hInstance, UINT uId, LPWSTR pszBuffer, int nBufferMax);
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR pszName);
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR pszName);
