#pragma once
// CPropertyBag: the smallest IPropertyBag, made on the stack once per graph
// build to hand the camera's device name ("VCapName") to the capture filter.
// Entries are kept newest first, each with its name and a copy of its value;
// the bag frees them when it goes, whatever the build's outcome.
//
// Used on the user-interface thread by the build; its count is atomic all
// the same, as the capture filter may keep a reference for a while.

#include "platform/com/OleAuto.h"
#include "platform/dshow/CaptureControl.h"

#include <atomic>

class CPropertyBag : public IPropertyBag {
public:
    CPropertyBag() = default;
    virtual ~CPropertyBag();
    CPropertyBag(const CPropertyBag&) = delete;
    CPropertyBag& operator=(const CPropertyBag&) = delete;

    // IPropertyBag (and IUnknown); anything else is E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    // Frees the entries and the bag when the count reaches 0 (a bag made on
    // the stack starts at 1 and is never released to 0).
    ULONG Release() override;

    // The first entry of that name (compared exactly) copied into pVar; a name
    // that is not there gives S_OK and leaves pVar as it was.
    HRESULT Read(LPCWSTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
    // A new entry at the head: a copy of the name and VariantCopy of the
    // value, whose result it returns.
    HRESULT Write(LPCWSTR pszPropName, VARIANT* pVar) override;

private:
    struct CEntry {
        VARIANT m_value;
        CEntry* m_pNext;
        BSTR m_strName;
    };

    void FreeEntries();

    std::atomic<ULONG> _refCount{1};
    CEntry* m_pHead = nullptr;
};
