#pragma once
#include <QString>

// The words of the framework's stand-ins: the dialogs' buttons, and the caption of the run-time
// library's own box, which the framework gives in English.
namespace ui::CashierTexts {

inline const QString Ok = "Tamam";
inline const QString Cancel = "İptal";
inline const QString ApplicationErrorCaption = "Application Error";

} // namespace ui::CashierTexts
