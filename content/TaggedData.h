#pragma once
// Content items: what a decoded code holds, typed by the tags it begins with.
//
// CTaggedData is the base of the six item classes. An item is made on the heap and
// has exactly one owner at a time: an item list (CTaggedDataList), the history
// store, or the function that made it. The classifier runs on the recognition
// worker; presentation (labels, display texts), Clone and the history record also
// run there, always on items no other thread touches at that moment. DoAction and
// the favourites calls run on the user-interface thread.
//
// Content strings are null (no value) until the item is parsed or read; a null
// string and an empty one differ only in memory: the history stores both as an
// empty string. Every string an item returns belongs to the item and stays valid
// while the item lives and is not changed.

#include "content/RecordStream.h"
#include "base/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTaggedData;

// An item list owns the items it holds.
using CTaggedDataList = std::vector<std::unique_ptr<CTaggedData>>;

// Bits of m_nActions: the extra actions the results dialog offers for an item.
enum EItemAction : std::int32_t {
    ITEM_ACTION_FAVORITE = 1,
    ITEM_ACTION_SAVE = 2,
    ITEM_ACTION_SMS = 4,
    ITEM_ACTION_EMAIL = 8,
};

// Buffer sizes, in UTF-16 units with the terminating zero, that callers of
// GetFavoriteName and GetFavoriteURL must provide.
constexpr std::size_t kFavoriteNameChars = 260;
constexpr std::size_t kFavoriteURLChars = 2084;

class CTaggedData {
public:
    virtual ~CTaggedData() = default;

    virtual std::unique_ptr<CTaggedData> Clone() const = 0;
    // The whole record, type byte included.
    virtual bool WriteRecord(IRecordWriter* pFile) const = 0;
    // The record behind its type byte.
    virtual bool ReadRecord(IRecordReader* pFile) = 0;
    // Finds the next item of this type in pData, from where the previous search of
    // this object ended. pDataLC is the lower-case copy of pData with the same
    // positions (ToLowerCopy). A found item is appended to pItems (when given) as a
    // Clone.
    virtual bool Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) = 0;
    // Caption of the primary action, or null when the item has none.
    virtual const char16_t* GetActionLabel() const = 0;
    virtual const char16_t* GetDisplayText() const = 0;
    // The primary action, through the installed content actions (ContentActions.h).
    virtual void DoAction() = 0;
    // True when the main window should act at once instead of showing the results.
    virtual bool IsDirectAction() const { return false; }
    virtual const char16_t* GetTypeLabel() const = 0;
    // Favourites file name ("host.url") into a buffer of kFavoriteNameChars.
    virtual bool GetFavoriteName(char16_t* /*pBuff*/) const { return false; }
    // Address for the favourites file into a buffer of kFavoriteURLChars.
    virtual bool GetFavoriteURL(char16_t* /*pBuff*/) const { return false; }

    // The matcher of every Parse: finds the first prefix of the table (in table
    // order) from nFrom on, then the first terminator of the table from there, and
    // sets the three positions. Leaves the object unchanged when no prefix occurs.
    bool FindTag(const char16_t* pDataLC, int nFrom);

    SYSTEMTIME m_Time;
    const char16_t* const* m_ppPrefixes;
    const char16_t* const* m_ppTerminators;
    std::int32_t m_nPrefixes;
    std::int32_t m_nTerminators;
    std::int32_t m_nMatchStart = -1;
    std::int32_t m_nContentStart = -1;
    std::int32_t m_nContentEnd = -1;
    std::int32_t m_nActions;

protected:
    CTaggedData(const char16_t* const* ppPrefixes, int nPrefixes, const char16_t* const* ppTerminators,
                int nTerminators, int nActions);
    CTaggedData(const CTaggedData&) = default;
    CTaggedData& operator=(const CTaggedData&) = default;

    // pData from m_nContentStart up to m_nContentEnd; empty when the positions do
    // not fit pData.
    std::u16string Content(const char16_t* pData) const { return Slice(pData, m_nContentStart, m_nContentEnd); }
    // pData from nStart up to nEnd; empty when the positions do not fit pData.
    static std::u16string Slice(const char16_t* pData, std::int32_t nStart, std::int32_t nEnd);
    // Forgets the last match, so the next search starts at the beginning again.
    void ResetMatch();
    // Record head: type byte and time.
    bool WriteRecordHead(IRecordWriter* pFile, std::uint8_t nType) const;
    // A record of one string: head and string; read back behind the type byte.
    bool WriteStringRecord(IRecordWriter* pFile, std::uint8_t nType, const std::optional<std::u16string>& str) const;
    bool ReadStringRecord(IRecordReader* pFile, std::optional<std::u16string>* pStr);
};

class CTaggedText : public CTaggedData {
public:
    CTaggedText();
    // A field of a business card: the key as its only prefix, ";" as terminator.
    explicit CTaggedText(const char16_t* const* ppKey);

    std::unique_ptr<CTaggedData> Clone() const override;
    bool WriteRecord(IRecordWriter* pFile) const override;
    bool ReadRecord(IRecordReader* pFile) override;
    bool Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) override;
    const char16_t* GetActionLabel() const override { return nullptr; }
    const char16_t* GetDisplayText() const override;
    void DoAction() override {}
    const char16_t* GetTypeLabel() const override;

    std::optional<std::u16string> m_strText;

    friend class CTaggedBusinessCard;
};

class CTaggedLink : public CTaggedData {
public:
    CTaggedLink();

    std::unique_ptr<CTaggedData> Clone() const override;
    bool WriteRecord(IRecordWriter* pFile) const override;
    bool ReadRecord(IRecordReader* pFile) override;
    bool Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) override;
    const char16_t* GetActionLabel() const override;
    const char16_t* GetDisplayText() const override;
    void DoAction() override;
    bool IsDirectAction() const override;
    const char16_t* GetTypeLabel() const override;
    bool GetFavoriteName(char16_t* pBuff) const override;
    bool GetFavoriteURL(char16_t* pBuff) const override;

    std::optional<std::u16string> m_strURL;

protected:
    CTaggedLink(const char16_t* const* ppPrefixes, int nPrefixes, const char16_t* const* ppTerminators,
                int nTerminators, int nActions);
};

// A dynamic code: the marker and an identifier, resolved by the resolver service.
// Its Clone is a plain CTaggedLink (actions 0), so none leaves the classifier.
class CTaggedDynamicLink : public CTaggedLink {
public:
    // Longest identifier taken; a longer one yields no item.
    static constexpr std::size_t kMaxIdentifier = 31;

    CTaggedDynamicLink();
    bool Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) override;
};

class CTaggedSms : public CTaggedData {
public:
    CTaggedSms();

    std::unique_ptr<CTaggedData> Clone() const override;
    bool WriteRecord(IRecordWriter* pFile) const override;
    bool ReadRecord(IRecordReader* pFile) override;
    bool Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) override;
    const char16_t* GetActionLabel() const override;
    const char16_t* GetDisplayText() const override;
    void DoAction() override;
    const char16_t* GetTypeLabel() const override;

    std::optional<std::u16string> m_strNumber;
    std::optional<std::u16string> m_strText;
    std::optional<std::u16string> m_strDisplay;

private:
    void BuildDisplayText();
};

class CTaggedPhone : public CTaggedData {
public:
    CTaggedPhone();
    // A field of a business card: the key as its only prefix, ";" as terminator.
    explicit CTaggedPhone(const char16_t* const* ppKey);

    std::unique_ptr<CTaggedData> Clone() const override;
    bool WriteRecord(IRecordWriter* pFile) const override;
    bool ReadRecord(IRecordReader* pFile) override;
    bool Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) override;
    const char16_t* GetActionLabel() const override;
    const char16_t* GetDisplayText() const override;
    void DoAction() override;
    const char16_t* GetTypeLabel() const override;

    std::optional<std::u16string> m_strNumber;

    friend class CTaggedBusinessCard;
};

class CTaggedBusinessCard : public CTaggedData {
public:
    CTaggedBusinessCard();

    std::unique_ptr<CTaggedData> Clone() const override;
    bool WriteRecord(IRecordWriter* pFile) const override;
    bool ReadRecord(IRecordReader* pFile) override;
    bool Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) override;
    const char16_t* GetActionLabel() const override;
    const char16_t* GetDisplayText() const override;
    void DoAction() override;
    const char16_t* GetTypeLabel() const override;

    CTaggedText m_FirstName;
    CTaggedText m_LastName;
    CTaggedText m_JobTitle;
    CTaggedText m_Company;
    CTaggedPhone m_BusinessPhone;
    CTaggedPhone m_MobilePhone;
    CTaggedText m_Email;
    std::optional<std::u16string> m_strDisplay;

    void BuildDisplayText();

private:
    static constexpr int kFields = 7;
    // The field items in record and display order.
    void GetFields(CTaggedData* apFields[kFields]);
    void GetFields(const CTaggedData* apFields[kFields]) const;
    void ClearFields();
};

// The string as a zero-terminated pointer, or null for a null string.
inline const char16_t* StringOrNull(const std::optional<std::u16string>& str) {
    return str ? str->c_str() : nullptr;
}
