#pragma once
// The message composer. A composed message is a draft under the device root,
// "\Services\Drafts\<n>.txt", in UTF-8: "Account: <name>", "To: <recipients>",
// "Subject: <subject>", an empty line, then the body.

#include "base/Types.h"

constexpr DWORD MCF_ACCOUNT_IS_NAME = 0x00000002;

struct MAILCOMPOSEFIELDS {
    DWORD cbSize;
    DWORD dwFlags;
    LPCWSTR pszTo;
    LPCWSTR pszCc;
    LPCWSTR pszBcc;
    LPCWSTR pszSubject;
    LPCWSTR pszBody;
    LPCWSTR* ppszAttachments;
    DWORD cAttachments;
    LPCWSTR pszAccount;
    LPCWSTR pszMsgClass;
};

HRESULT MAPIInitialize(LPVOID lpMapiInit);
void MAPIUninitialize();
HRESULT MailComposeMessage(MAILCOMPOSEFIELDS* pFields);
