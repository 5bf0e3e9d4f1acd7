// Dialog templates, in dialog units; font "MS Shell Dlg" 8 point.

#include "app/res/Resource.h"
#include "platform/ui/Resource.h"

namespace {

// DS_SETFONT says that the template names its own font. WS_VISIBLE is left out, so a dialog that
// must be visible from its creation adds it itself.
constexpr DWORD kDialog = DS_SETFONT;
// A picture item names its bitmap in the last field of its entry; items without a picture have 0
// there.
constexpr DWORD kPicture = WS_VISIBLE | SS_BITMAP;
// The text that announces the end of the calibration uses plain SS_CENTER instead, so it starts
// hidden.
constexpr DWORD kText = WS_VISIBLE | SS_CENTER;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// 101: the splash screen, the product's picture.
const DLGITEMTEMPLATEW s_SplashItems[] = {
    {u"STATIC", u"", IDC_SPLASH_PICTURE, kPicture, 0, 0, 107, 98, IDB_SPLASH},
};

// 134: a scan result with its actions.
const DLGITEMTEMPLATEW s_ResultsItems[] = {
    {u"BUTTON", u"", IDC_RESULT_ACTION, kButton, 33, 69, 53, 14, 0},
    {u"BUTTON", u"В избранное", IDC_RESULT_FAVORITE, kButton, 5, 85, 53, 14, 0},
    {u"BUTTON", u"Сохр. в файл", IDC_RESULT_SAVE, kButton, 5, 100, 53, 14, 0},
    {u"BUTTON", u"Отпр. по SMS", IDC_RESULT_SMS, kButton, 61, 85, 53, 14, 0},
    {u"BUTTON", u"Отпр. по Email", IDC_RESULT_EMAIL, kButton, 61, 100, 53, 14, 0},
    {u"EDIT", u"", IDC_RESULT_TYPE, WS_VISIBLE | WS_BORDER | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, 7, 4, 106, 14,
     0},
    {u"EDIT", u"", IDC_RESULT_TEXT, WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_READONLY | ES_MULTILINE, 7,
     22, 106, 43, 0},
};

// 203: the history list.
const DLGITEMTEMPLATEW s_HistoryItems[] = {
    {u"LISTBOX", u"", IDC_HISTORY_LIST,
     WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, 0, 0,
     113, 118, 0},
};

// 212: the orientation calibration. The pictures take their bitmaps' sizes:
// the phone, the left arrow beside it and the down arrow under it.
const DLGITEMTEMPLATEW s_CalibrationItems[] = {
    {u"STATIC", u"Калибровка завершена", IDC_CALIBRATION_DONE, SS_CENTER, 4, 40, 105, 12, 0},
    {u"STATIC", u"", IDC_CALIBRATION_PHONE, kPicture, 44, 8, 25, 40, IDB_PHONE},
    {u"STATIC", u"", IDC_CALIBRATION_LEFT_ARROW, kPicture, 30, 20, 12, 9, IDB_ARROW_LEFT},
    {u"STATIC", u"", IDC_CALIBRATION_DOWN_ARROW, kPicture, 48, 50, 9, 13, IDB_ARROW_DOWN},
    {u"STATIC", u"Нажмите \"Далее\" и перемещайте телефон ВЛЕВО.", IDC_CALIBRATION_LEFT_TEXT, kText, 4, 72, 105,
     32, 0},
    {u"STATIC", u"Теперь нажмите \"Далее\" и перемещайте телефон ВНИЗ.", IDC_CALIBRATION_DOWN_TEXT, kText, 4, 72,
     105, 32, 0},
};

// The one template with WS_VISIBLE. The last two fields are the item array and its length, which
// must be kept in step by hand.
const DLGTEMPLATEW s_Splash{kDialog | WS_VISIBLE, 107, 106, u"MS Shell Dlg", 8, s_SplashItems, 1};
// A dialog without template items has a null array and a count of 0.
const DLGTEMPLATEW s_About{kDialog, 113, 116, u"MS Shell Dlg", 8, nullptr, 0};
const DLGTEMPLATEW s_Tutorial{kDialog, 113, 116, u"MS Shell Dlg", 8, nullptr, 0};
// Seven items: five buttons and two read-only edit fields. Adding a control means raising this
// number as well.
const DLGTEMPLATEW s_Results{kDialog, 120, 124, u"MS Shell Dlg", 8, s_ResultsItems, 7};
// The list is 113 by 118 units, so it fills the dialog's height and leaves one unit of its width.
const DLGTEMPLATEW s_History{kDialog, 114, 118, u"MS Shell Dlg", 8, s_HistoryItems, 1};
// Six items: the closing text, three pictures and two instructions.
const DLGTEMPLATEW s_Calibration{kDialog, 113, 127, u"MS Shell Dlg", 8, s_CalibrationItems, 6};

}  // namespace

// Ties each template to the id by which a dialog asks for it; CResultsDialog::GetTemplateId, for
// one, returns IDD_RESULTS. Addresses are handed over, so the templates are constants at namespace
// scope that last as long as the program. A new dialog needs both a template above and a line
// here.
void RegisterDialogResources(HINSTANCE hInstance) {
    RegisterResource(hInstance, RT_DIALOG, IDD_SPLASH, &s_Splash);
    RegisterResource(hInstance, RT_DIALOG, IDD_ABOUT, &s_About);
    RegisterResource(hInstance, RT_DIALOG, IDD_TUTORIAL, &s_Tutorial);
    RegisterResource(hInstance, RT_DIALOG, IDD_RESULTS, &s_Results);
    RegisterResource(hInstance, RT_DIALOG, IDD_HISTORY, &s_History);
    RegisterResource(hInstance, RT_DIALOG, IDD_CALIBRATION, &s_Calibration);
}
