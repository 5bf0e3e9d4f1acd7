#pragma once
// Enumerators over a snapshot: the list is taken when the enumerator is made,
// so pins, filters or types added or removed afterwards do not disturb it.

#include "platform/dshow/Filter.h"

#include <vector>

// Each takes its own references on the interfaces given.
HRESULT CreatePinEnum(const std::vector<IPin*>& vPins, IEnumPins** ppEnum);
HRESULT CreateFilterEnum(const std::vector<IBaseFilter*>& vFilters, IEnumFilters** ppEnum);
HRESULT CreateMediaTypeEnum(std::vector<CMediaType> vTypes, IEnumMediaTypes** ppEnum);
