/*
 * Dresses a notice's frame and sets its text and buttons in one row, where the text takes the
 * width the buttons leave.
 */
#include "browser/NoticeBarLayout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>

void LayOutNoticeBar(QFrame* bar, const QString& styleSheet, QLabel* text,
                     const QList<QPushButton*>& buttons) {
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(styleSheet);
    QFont font = bar->font();
    // A quarter larger: 8 pt becomes 10 pt.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    bar->setFont(font);

    text->setWordWrap(true);
    // Markup in the text is shown as typed, not rendered.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(16);
    layout->addWidget(text, 1);
    for (QPushButton* button : buttons)
        layout->addWidget(button, 0, Qt::AlignVCenter);
}
