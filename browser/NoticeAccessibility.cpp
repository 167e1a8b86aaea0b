#include "browser/NoticeAccessibility.h"

#include "browser/DownloadNotice.h"
#include "browser/PopupWindow.h"
#include "browser/RecoveryBar.h"
#include "browser/ReloadCover.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>
#include <QTimer>
#include <QWebEngineView>

namespace {

enum class Kind { None, Notice, Window };

Kind KindOf(const QWidget* widget) {
    if (qobject_cast<const RecoveryBar*>(widget) || qobject_cast<const ReloadCover*>(widget) ||
        qobject_cast<const DownloadNotice*>(widget))
        return Kind::Notice;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // The short note over a window (ShowTransientNote) or over a page (the popup cap's), and
        // the save's note in the menu bar.
        const QString name = label->objectName();
        return name == "Notice" || name == "SaveNotice" ? Kind::Notice : Kind::None;
    }
    if (qobject_cast<const PopupWindow*>(widget) || qobject_cast<const QMainWindow*>(widget))
        return Kind::Window;
    return Kind::None;
}

QString NoticeText(const QWidget* notice) {
    if (const auto* label = qobject_cast<const QLabel*>(notice))
        return label->text();
    QStringList texts;
    for (const QLabel* label : notice->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts.join(' ');
}

class NoticeAccessible;
class WindowAccessible;

// Our interface for a widget of ours. One made before the widget was known for what it is
// (Qt makes them while widgets are still being built) is dropped, and ours made instead.
QAccessibleInterface* OwnInterface(QWidget* widget, Kind kind);

// A notice over a page or in the menu bar lies where Qt's tree of its window does not reach (the
// view lists only the page, the bar only its menus); one in the window's layout is Qt's already.
bool ListedByItsWindow(const QWidget* notice) {
    const QWidget* parent = notice->parentWidget();
    return qobject_cast<const QWebEngineView*>(parent) || qobject_cast<const QMenuBar*>(parent);
}

QList<QWidget*> NoticesIn(const QWidget* window) {
    QList<QWidget*> notices;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (!widget->isWindow() && widget->window() == window && KindOf(widget) == Kind::Notice &&
            ListedByItsWindow(widget))
            notices.append(widget);
    return notices;
}

// An alert: a screen reader speaks one as it comes up, without the cashier going to it.
class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* notice)
        : QAccessibleWidget(notice, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return NoticeText(widget());
        return QAccessibleWidget::text(kind);
    }

    // Its window lists it: the view or the menu bar it lies on lists only its own contents.
    QAccessibleInterface* parent() const override {
        QWidget* window = widget()->window();
        if (window == widget() || KindOf(window) != Kind::Window || !ListedByItsWindow(widget()))
            return QAccessibleWidget::parent();
        return OwnInterface(window, Kind::Window);
    }
};

// A window of ours: its widgets as Qt lists them, then the notices over them.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override {
        return QAccessibleWidget::childCount() + NoticesIn(widget()).size();
    }

    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QWidget*> notices = NoticesIn(widget());
        index -= own;
        return index < notices.size() ? OwnInterface(notices.at(index), Kind::Notice) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object()) {
            const int at = NoticesIn(widget()).indexOf(child->object());
            if (at >= 0)
                return QAccessibleWidget::childCount() + at;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    // A notice lies over the page: a point on it is the notice's.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* notice : NoticesIn(widget()))
            if (notice->isVisible())
                if (QAccessibleInterface* shown = OwnInterface(notice, Kind::Notice);
                    shown && shown->rect().contains(x, y))
                    return shown;
        return QAccessibleWidget::childAt(x, y);
    }
};

bool IsOwn(QAccessibleInterface* iface, Kind kind) {
    return kind == Kind::Notice ? dynamic_cast<NoticeAccessible*>(iface) != nullptr
                                : dynamic_cast<WindowAccessible*>(iface) != nullptr;
}

QAccessibleInterface* OwnInterface(QWidget* widget, Kind kind) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && !IsOwn(iface, kind)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        iface = QAccessible::queryAccessibleInterface(widget);
    }
    return iface;
}

// Qt asks for each class of the object, its own first; ours answers at the first.
QAccessibleInterface* MakeInterface(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (KindOf(widget)) {
    case Kind::Notice:
        return new NoticeAccessible(widget);
    case Kind::Window:
        return new WindowAccessible(widget);
    case Kind::None:
        break;
    }
    return nullptr;
}

void Tell(QWidget* widget, QAccessible::Event type) {
    QAccessibleEvent event(widget, type);
    QAccessible::updateAccessibility(&event);
}

// Announces each notice as it comes up, and again when it says something new. It watches the
// application's events only while an assistive technology listens.
class NoticeAnnouncer : public QObject, public QAccessible::ActivationObserver {
public:
    NoticeAnnouncer() : QObject(qApp) {
        QAccessible::installActivationObserver(this);
        accessibilityActiveChanged(QAccessible::isActive());
    }
    ~NoticeAnnouncer() override { QAccessible::removeActivationObserver(this); }

    void accessibilityActiveChanged(bool active) override {
        if (active)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::LayoutRequest &&
             type != QEvent::Resize) ||
            !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Kind kind = KindOf(widget);
        if (kind == Kind::None || event->spontaneous())
            return false;
        if (type == QEvent::Show)
            // Before Qt tells of the show, so that it tells with ours.
            OwnInterface(widget, kind);
        if (kind == Kind::Notice)
            Follow(widget, type);
        return false;
    }

private:
    void Follow(QWidget* notice, QEvent::Type type) {
        switch (type) {
        case QEvent::Show:
            told_.insert(notice, NoticeText(notice));
            connect(notice, &QObject::destroyed, this, &NoticeAnnouncer::Forget,
                    Qt::UniqueConnection);
            // Qt tells of every widget shown but a tooltip window, which the short note is.
            if (notice->windowType() == Qt::ToolTip)
                QTimer::singleShot(0, notice, [notice] {
                    if (notice->isVisible())
                        Tell(notice, QAccessible::ObjectShow);
                });
            break;
        case QEvent::Hide:
            told_.remove(notice);
            break;
        default:
            // A new text lays the notice out again.
            if (const auto said = told_.find(notice); said != told_.end() && notice->isVisible()) {
                const QString text = NoticeText(notice);
                if (*said != text) {
                    *said = text;
                    Tell(notice, QAccessible::NameChanged);
                    Tell(notice, QAccessible::ObjectShow);
                }
            }
            break;
        }
    }

    void Forget(QObject* notice) { told_.remove(notice); }

    // What each notice on show was last announced with.
    QHash<const QObject*, QString> told_;
};

} // namespace

void InstallNoticeAccessibility() {
    QAccessible::installFactory(MakeInterface);
    new NoticeAnnouncer;
}
