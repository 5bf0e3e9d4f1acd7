#pragma once
// The SMS service. A sent message is a file in the outbox under the device root,
// "\Services\Outbox\<n>.sms", in UTF-8: "To: <address>", an empty line, then the
// message text as sent.

#include "base/Types.h"

using SMS_HANDLE = HANDLE;
using SMS_MESSAGE_ID = DWORD;
using SMS_DATA_ENCODING = int;

constexpr DWORD SMS_MODE_SEND = 2;
constexpr int SMS_MAX_ADDRESS_LENGTH = 256;
constexpr int SMSAT_UNKNOWN = 0;
constexpr SMS_DATA_ENCODING SMSDE_OPTIMAL = 0;
inline constexpr char16_t SMS_MSGTYPE_TEXT[] = u"Microsoft Text SMS Protocol";

struct SMS_ADDRESS {
    int smsatAddressType;
    WCHAR ptsAddress[SMS_MAX_ADDRESS_LENGTH];  // need not be terminated when full
};

HRESULT SmsOpen(LPCWSTR ptsMessageProtocol, DWORD dwMessageModes, SMS_HANDLE* psmshHandle,
                HANDLE* phMessageAvailableEvent);
// pbData is the message as UTF-16 units, dwDataSize its length in bytes.
HRESULT SmsSendMessage(SMS_HANDLE smshHandle, const SMS_ADDRESS* psmsaSMSCAddress,
                       const SMS_ADDRESS* psmsaDestinationAddress, const SYSTEMTIME* pstValidityPeriod,
                       const BYTE* pbData, DWORD dwDataSize, const BYTE* pbProviderSpecificData,
                       DWORD dwProviderSpecificDataSize, SMS_DATA_ENCODING smsdeDataEncoding, DWORD dwOptions,
                       SMS_MESSAGE_ID* psmsmidMessageID);
HRESULT SmsClose(SMS_HANDLE smshHandle);
