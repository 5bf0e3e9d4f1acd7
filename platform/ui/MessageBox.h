#pragma once
// Message boxes and the save-file dialog: full-screen boxes with a caption and
// soft keys, run modally on the calling thread. The box's owner is disabled
// while it is open; messages sent from other threads are still handled.
//
// MB_OK shows "OK" on the left soft key; MB_OKCANCEL adds "Отмена" on the
// right. Enter chooses OK; Back chooses Cancel where there is one, else OK.

#include "platform/ui/UiTypes.h"

int MessageBoxW(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
};
using OPENFILENAME = OPENFILENAMEW;

// Proposes a device path for saving (the name already in lpstrFile, else a
// free "\My Documents\Текст N.txt" under the device root) and lets the user
// confirm it with "Сохранить" or refuse with "Отмена". On confirmation writes
// the path into lpstrFile and returns TRUE; FALSE when refused, when the
// structure is unusable or when the path does not fit nMaxFile.
BOOL GetSaveFileNameW(OPENFILENAMEW* pOpen);
