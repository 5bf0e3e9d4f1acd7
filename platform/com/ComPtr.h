#pragma once
// TComPtr: one owned reference to a COM interface, released when the holder
// goes. For interfaces a function needs only while it runs; objects that keep
// interfaces for longer hold them as plain pointers with explicit releases.

#include "platform/com/Com.h"

template <class TInterface>
class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr() { Reset(); }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;

    TInterface* Get() const { return m_p; }
    TInterface* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Where a call writes a new reference (the old one is released first).
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }
    TInterface** Address() {
        Reset();
        return &m_p;
    }
    void Reset() {
        if (m_p != nullptr) m_p->Release();
        m_p = nullptr;
    }

private:
    TInterface* m_p = nullptr;
};
