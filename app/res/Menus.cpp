// Soft-key menus: the first item is the left soft key, the second the right.

#include "app/res/Resource.h"
#include "platform/ui/Resource.h"

namespace {

// Taking the array by reference lets N be deduced, so the stored count follows the table when
// items are added or removed. The result keeps the array's address, so the array must outlive it.
template <int N>
constexpr MENUTEMPLATEW Menu(const MENUITEMTEMPLATEW (&items)[N]) {
    return MENUTEMPLATEW{items, N};
}

// Builds an item that opens a nested table instead of sending a command, hence the identifier 0.
// The nested table must be defined above its use, which is why the innermost menus come first.
template <int N>
constexpr MENUITEMTEMPLATEW Popup(const char16_t* pszText, const MENUITEMTEMPLATEW (&items)[N]) {
    return MENUITEMTEMPLATEW{MF_POPUP, 0, pszText, items, N};
}

constexpr MENUITEMTEMPLATEW Item(const char16_t* pszText, UINT nId) {
    return MENUITEMTEMPLATEW{MF_STRING, nId, pszText, nullptr, 0};
}

// Carries no text and no command; it still takes a place in the item count, so s_Help has five
// entries for four commands.
constexpr MENUITEMTEMPLATEW kSeparator{MF_SEPARATOR, 0, nullptr, nullptr, 0};

// 196: the main window.
const MENUITEMTEMPLATEW s_Settings[] = {
    Item(u"Макро", ID_MACRO),
    Item(u"Звук", ID_SOUND),
    Item(u"Сохр. историю", ID_SAVE_HISTORY),
    Item(u"Использовать IE", ID_USE_IE),
    Item(u"Калибровка", ID_CALIBRATION),
};
const MENUITEMTEMPLATEW s_Help[] = {
    Item(u"Помощь", ID_HELP),
    Item(u"Обучение", ID_TUTORIAL),
    Item(u"О программе", ID_ABOUT),
    kSeparator,
    Item(u"Поддержка", ID_SUPPORT),
};
const MENUITEMTEMPLATEW s_MainPopup[] = {
    Item(u"История", ID_HISTORY),
    Item(u"Пригласить", ID_INVITE),
    Popup(u"Настройки", s_Settings),
    Item(u"Обновить", ID_UPDATE),
    kSeparator,
    Popup(u"Справка", s_Help),
};
const MENUITEMTEMPLATEW s_Main[] = {
    Item(u"Выход", ID_EXIT),
    Popup(u"Меню", s_MainPopup),
};

// 131: the about box.
const MENUITEMTEMPLATEW s_Back[] = {Item(u"Назад", IDOK)};
// 197: the results dialog.
const MENUITEMTEMPLATEW s_ResultsBack[] = {Item(u"Назад", ID_RESULTS_BACK)};
// 204: the history dialog.
const MENUITEMTEMPLATEW s_HistoryPopup[] = {
    Item(u"Открыть", ID_HISTORY_OPEN),
    kSeparator,
    Item(u"Удалить", ID_HISTORY_DELETE),
    Item(u"Удалить все", ID_HISTORY_DELETE_ALL),
};
const MENUITEMTEMPLATEW s_History[] = {Item(u"Назад", IDCANCEL), Popup(u"Меню", s_HistoryPopup)};
// 208, 210, 211: the tutorial's first, middle and last page.
const MENUITEMTEMPLATEW s_TutorialFirst[] = {Item(u"Пропустить", ID_TUTORIAL_SKIP), Item(u"Далее", ID_NEXT)};
const MENUITEMTEMPLATEW s_TutorialMiddle[] = {Item(u"Назад", ID_TUTORIAL_BACK), Item(u"Далее", ID_NEXT)};
// The last page sends ID_TUTORIAL_END, not IDOK: the tutorial's modal loop ends with IDCANCEL
// whether it is skipped or finished.
const MENUITEMTEMPLATEW s_TutorialLast[] = {Item(u"Назад", ID_TUTORIAL_BACK), Item(u"Конец", ID_TUTORIAL_END)};
// 213, 220, 219: the calibration's waiting, measuring and finished states.
const MENUITEMTEMPLATEW s_CalibrationNext[] = {Item(u"Отмена", IDCANCEL), Item(u"Далее", ID_NEXT)};
const MENUITEMTEMPLATEW s_CalibrationCancel[] = {Item(u"Отмена", IDCANCEL)};
const MENUITEMTEMPLATEW s_CalibrationOk[] = {Item(u"OK", IDOK)};

// Entry i here belongs to identifier i in s_nMenuIds, so both tables change together and in the
// same order. Index 8, for example, pairs s_CalibrationCancel with IDM_CALIBRATION_CANCEL.
const MENUTEMPLATEW s_Menus[] = {
    Menu(s_Main),          Menu(s_Back),           Menu(s_ResultsBack),       Menu(s_History),
    Menu(s_TutorialFirst), Menu(s_TutorialMiddle), Menu(s_TutorialLast),      Menu(s_CalibrationNext),
    Menu(s_CalibrationCancel), Menu(s_CalibrationOk),
};
const unsigned s_nMenuIds[] = {
    IDM_MAIN,           IDM_BACK,            IDM_RESULTS,          IDM_HISTORY,
    IDM_TUTORIAL_FIRST, IDM_TUTORIAL_MIDDLE, IDM_TUTORIAL_LAST,    IDM_CALIBRATION_NEXT,
    IDM_CALIBRATION_CANCEL, IDM_CALIBRATION_OK,
};
// Stops the build when an entry is added to one table alone. It compares lengths only, so two
// swapped entries still compile.
static_assert(sizeof s_Menus / sizeof s_Menus[0] == sizeof s_nMenuIds / sizeof s_nMenuIds[0]);

}  // namespace

// Registers the address of each template. The tables have static storage, so those addresses stay
// valid until the program ends.
void RegisterMenuResources(HINSTANCE hInstance) {
    for (std::size_t i = 0; i < sizeof s_nMenuIds / sizeof s_nMenuIds[0]; ++i)
        RegisterResource(hInstance, RT_MENU, s_nMenuIds[i], &s_Menus[i]);
}
