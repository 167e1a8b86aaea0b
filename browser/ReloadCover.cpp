#include "browser/ReloadCover.h"

namespace {
const QString ReloadingText = "Sayfa yeniden yükleniyor…";
}

ReloadCover::ReloadCover(QWidget* view) : QLabel(ReloadingText, view) {
    setObjectName("ReloadCover");
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QFont font = this->font();
    font.setPointSize(font.pointSize() * 2);
    setFont(font);
}
