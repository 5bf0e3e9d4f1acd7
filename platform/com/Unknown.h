#pragma once
// The object base of in-process servers and built-in classes: reference
// counting, interface lookup, aggregation, and the module's count of live
// objects and server locks that DllCanUnloadNow answers from.
//
// An object derived from CUnknown has two unknowns. Its non-delegating one
// (INonDelegatingUnknown) counts the object's own references and answers its
// interfaces. Every interface it hands out delegates QueryInterface, AddRef
// and Release to its controlling unknown (GetOwner): the outer object when it
// is aggregated, otherwise its own inner unknown, so that all views of one
// object share one identity and one count. DECLARE_IUNKNOWN writes that
// delegation into a class.
//
// The counts are per module: a server library that compiles this file in has
// counts of its own, apart from the program's.

#include "platform/com/Com.h"

#include <atomic>

struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown {
public:
    // pOuter is the controlling unknown of an aggregate, or null.
    CUnknown(const char* pszName, IUnknown* pOuter);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    IUnknown* GetOwner() const { return m_pOwner; }
    const char* Name() const { return m_pszName; }

    // Answers IID_IUnknown with the inner unknown; derived classes answer
    // their interfaces and pass everything else here.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    // Deletes the object when the count reaches 0.
    ULONG NonDelegatingRelease() override;

    // This module's live objects and server locks.
    static LONG ObjectCount();
    static LONG LockCount();
    static void LockModule(bool bLock);

private:
    // The object's own IUnknown, handed out to creators and used as the
    // controlling unknown when the object is not aggregated.
    class CInnerUnknown : public IUnknown {
    public:
        explicit CInnerUnknown(CUnknown* pObject) : m_pObject(pObject) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            return m_pObject->NonDelegatingQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return m_pObject->NonDelegatingAddRef(); }
        ULONG Release() override { return m_pObject->NonDelegatingRelease(); }

    private:
        CUnknown* m_pObject;
    };

    const char* m_pszName;
    CInnerUnknown m_inner;
    IUnknown* m_pOwner;
    std::atomic<ULONG> m_nRef{0};
};

// Hands out an interface: adds a reference and stores it. E_POINTER for a
// null out-pointer.
HRESULT GetInterface(IUnknown* pInterface, void** ppv);

// The delegating IUnknown of a class derived from CUnknown and interfaces.
#define DECLARE_IUNKNOWN                                                                            \
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    ULONG AddRef() override { return GetOwner()->AddRef(); }                                       \
    ULONG Release() override { return GetOwner()->Release(); }
