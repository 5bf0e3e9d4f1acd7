#pragma once
// What content items ask of the platform: their primary actions and the host
// name of an address. The items are core and call no platform service
// themselves; the application installs the implementation (moxel_content's
// InstallContentPlatform) before the first item acts. Without one, DoAction does
// nothing and GetFavoriteName fails.
//
// Called on the user-interface thread, while the caller owns the item.

#include <cstddef>

class CTaggedLink;
class CTaggedSms;
class CTaggedPhone;
class CTaggedBusinessCard;

class IContentPlatform {
public:
    virtual void OpenLink(const CTaggedLink& link) = 0;
    virtual void SendSms(const CTaggedSms& sms) = 0;
    virtual void CallPhone(const CTaggedPhone& phone) = 0;
    virtual void AddContact(const CTaggedBusinessCard& card) = 0;
    // The host name of pszURL into pBuff (nBuff units with the terminator).
    virtual bool GetHostName(const char16_t* pszURL, char16_t* pBuff, std::size_t nBuff) = 0;

protected:
    ~IContentPlatform() = default;
};

// Installs the platform side (null removes it). Set once at start-up, before
// any item acts.
void SetContentPlatform(IContentPlatform* pPlatform);
IContentPlatform* GetContentPlatform();
