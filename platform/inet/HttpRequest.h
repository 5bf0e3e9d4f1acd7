#pragma once
// CHttpRequest: one HTTP request and its answer, the object behind a request
// handle. It owns a libcurl transfer and drives it itself (one multi handle per
// request), so that closing the handle from another thread can wake a transfer
// that is waiting on the network.
//
// The calls of one request run one at a time (a lock serialises them); only
// Close may come from another thread at any moment. libcurl's codes are turned
// into WinInet's error codes here and go no further.

#include "platform/inet/InternetObject.h"

#include <curl/curl.h>

#include <functional>

class CHttpRequest final : public CInternetObject {
public:
    explicit CHttpRequest(std::shared_ptr<CInternetObject> pConnection);
    ~CHttpRequest() override;

    // Sets up the transfer; false, with the last error set, when it cannot be.
    bool Prepare(const std::string& strVerb, const std::string& strPath, const std::string& strVersion,
                 const std::string& strReferrer, const std::vector<std::string>& vAccept, DWORD dwFlags);

    bool Send(const std::string& strHeaders, const std::string& strBody);
    bool QueryStatus(DWORD* pdwStatus);
    bool QueryDataAvailable(DWORD* pdwAvailable);
    bool Read(void* pBuffer, DWORD dwToRead, DWORD* pdwRead);

private:
    enum class EState { Prepared, Sending, Answered };

    void WakeForClose() override;
    // The parts of Prepare: the transfer itself, and what session and connection say.
    void SetTransfer(const std::string& strAddress, bool bVersion10, DWORD dwFlags);
    void SetPeerOptions();
    // Extra header lines separated by CR LF; false for a line that is no header.
    bool AddHeaderLines(const std::string& strHeaders);
    void AppendHeader(const std::string& strLine);
    const CInternetConnection& Connection() const { return static_cast<const CInternetConnection&>(*Parent()); }

    // Runs the transfer until bReady() holds or it ends; false (last error set)
    // when it ended in failure with bReady() still false, or was cancelled.
    bool Drive(const std::function<bool()>& bReady);
    bool TransferEnded() const { return m_bDone; }
    std::size_t Buffered() const { return m_strAnswer.size() - m_nReadPos; }
    void Resume();
    // True once the answer has begun; sets the last error otherwise.
    bool Answered() const;
    void SetFailure() const;

    static std::size_t OnAnswerData(char* pData, std::size_t nSize, std::size_t nCount, void* pThis);

    std::mutex m_mutexCalls;  // one call at a time on this request
    CURL* m_pEasy = nullptr;
    CURLM* m_pMulti = nullptr;
    curl_slist* m_pHeaders = nullptr;
    std::string m_strBody;  // libcurl reads the body from here while sending
    EState m_nState = EState::Prepared;
    bool m_bDone = false;
    bool m_bPaused = false;
    bool m_bCancelled = false;
    CURLcode m_nResult = CURLE_OK;
    std::string m_strAnswer;  // received, not yet read: from m_nReadPos on
    std::size_t m_nReadPos = 0;
};
