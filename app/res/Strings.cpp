// The string table.

#include "app/res/Resource.h"
#include "platform/ui/Resource.h"

namespace {

struct CStringEntry {
    unsigned m_nId;
    const char16_t* m_psz;
};

// The identifiers are stored with the texts, so the order of the entries does not matter.
const CStringEntry s_Strings[] = {
    {IDS_TITLE, u"Moxel Сканер"},
    {IDS_WINDOW_CLASS, u"PLOVENT"},
    {IDS_UPDATE_AVAILABLE, u"Доступна новая версия программы, скачать?"},
    {IDS_UPDATE_CAPTION, u"Обновление"},
    {IDS_NO_UPDATE, u"Нет более новой версии программы"},
};

}  // namespace

// Registers the text pointer itself, not the entry; the literals live as long as the program.
void RegisterStringResources(HINSTANCE hInstance) {
    for (const CStringEntry& entry : s_Strings) RegisterResource(hInstance, RT_STRING, entry.m_nId, entry.m_psz);
}
