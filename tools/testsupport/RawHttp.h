#pragma once
// One HTTP GET over a plain socket to a loopback port, with the answer kept
// byte for byte: HTTP libraries decode some header values (cpp-httplib decodes
// Location), and a test of a redirect must see exactly what the server sent.

#include <string>

struct CRawAnswer {
    int nStatus = 0;
    std::string strHead;  // status line and headers, CR LF as sent
    std::string strBody;
    // The first header of that name (any case), or "" when there is none.
    std::string Header(const std::string& strName) const;
};

// False when no answer with a status line came back.
bool RawHttpGet(int nPort, const std::string& strTarget, CRawAnswer* pAnswer, const std::string& strHost = "127.0.0.1");
