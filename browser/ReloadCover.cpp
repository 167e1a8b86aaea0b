/*
 * Sets up a centred message in doubled type.
 */
#include "browser/ReloadCover.h"

#include "browser/CashierTexts.h"

ReloadCover::ReloadCover(QWidget* view) : QLabel(browser::CashierTexts::Reloading, view) {
    setObjectName("ReloadCover");
    setAlignment(Qt::AlignCenter);
    // Without this the view would show through the label.
    setAutoFillBackground(true);
    QFont font = this->font();
    font.setPointSize(font.pointSize() * 2);
    setFont(font);
}
