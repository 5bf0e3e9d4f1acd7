#pragma once
// The device's contact store. A new contact is a vCard 3.0 file under the device
// root, "\Services\Contacts\<n>.vcf", in UTF-8; a null field is left out.

#include "base/Types.h"

struct CONTACTINFO {
    LPCWSTR pszFirstName;
    LPCWSTR pszLastName;
    LPCWSTR pszJobTitle;
    LPCWSTR pszCompanyName;
    LPCWSTR pszBusinessTelephoneNumber;
    LPCWSTR pszMobileTelephoneNumber;
    LPCWSTR pszEmail1Address;
};

// S_OK when the contact was stored.
HRESULT ContactsAddContact(const CONTACTINFO* pContact);
