#include "browser/PageZoom.h"

#include "browser/CashierTexts.h"
#include "browser/TransientNote.h"

#include <QAction>
#include <QChildEvent>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

namespace {

// Factors that round to the same percent are one level (the engine's factors are not exact).
constexpr double SameLevel = 0.005;

double level = 1.0;

QList<QPointer<QWebEngineView>>& Views() {
    static QList<QPointer<QWebEngineView>> views;
    return views;
}

void Apply(QWebEnginePage* page) {
    if (std::abs(page->zoomFactor() - level) >= SameLevel)
        page->setZoomFactor(level);
}

void SetLevel(QWebEngineView* from, double factor) {
    level = factor;
    Views().removeAll(nullptr);
    for (const QPointer<QWebEngineView>& view : Views())
        Apply(view->page());
    ShowTransientNote(from->window(), browser::CashierTexts::ZoomNote(level));
}

// Ctrl with a key of the number pad.
QKeySequence Keypad(Qt::Key key) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, key));
}

void AddKeys(QWebEngineView* view, const QList<QKeySequence>& keys, std::function<double()> to) {
    auto* action = new QAction(view);
    action->setShortcuts(keys);
    QObject::connect(action, &QAction::triggered, view, [view, to] { SetLevel(view, to()); });
    view->addAction(action);
}

// Ctrl+wheel over the page steps as the keys do, with the note, in place of the engine's own
// zoom, which neither says its level nor keeps it.
class WheelSteps : public QObject {
public:
    explicit WheelSteps(QWebEngineView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
        // The engine's widget for the page, made anew with each new render process.
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->installEventFilter(this);
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::ChildAdded) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (!wheel->modifiers().testFlag(Qt::ControlModifier))
            return false;
        // A wheel's notch is 120; a touchpad's small turns add up to one.
        turned_ += wheel->angleDelta().y();
        if (const int steps = turned_ / QWheelEvent::DefaultDeltasPerStep) {
            turned_ %= QWheelEvent::DefaultDeltasPerStep;
            SetLevel(view_, PageZoom::Step(view_->page()->zoomFactor(), steps));
        }
        return true;
    }

    QWebEngineView* view_;
    int turned_ = 0;
};

} // namespace

double PageZoom::Step(double factor, int steps) {
    const double* first = std::begin(Steps);
    const double* last = std::end(Steps) - 1;
    // The step the factor is at, or the one it lies beyond in the direction of travel.
    const double* at = first;
    while (at < last && *(at + 1) <= factor + SameLevel)
        ++at;
    // Off the steps, the first step in the direction of travel is the next one.
    if (std::abs(*at - factor) >= SameLevel) {
        if (steps < 0 && factor > *at)
            ++steps;
        else if (steps > 0 && factor < *at)
            --steps;
    }
    const auto index = std::clamp<std::ptrdiff_t>(at - first + steps, 0, last - first);
    return first[index];
}

void PageZoom::Use(QWebEngineView* view) {
    Views().removeAll(nullptr);
    Views().append(view);
    QWebEnginePage* page = view->page();
    Apply(page);
    QObject::connect(page, &QWebEnginePage::loadingChanged, view,
                     [page](const QWebEngineLoadingInfo& info) {
                         if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
                             Apply(page);
                     });

    new WheelSteps(view);
    const auto current = [view] { return view->page()->zoomFactor(); };
    AddKeys(view,
            {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
             Keypad(Qt::Key_Plus)},
            [current] { return Step(current(), 1); });
    AddKeys(view, {QKeySequence(Qt::CTRL | Qt::Key_Minus), Keypad(Qt::Key_Minus)},
            [current] { return Step(current(), -1); });
    AddKeys(view, {QKeySequence(Qt::CTRL | Qt::Key_0), Keypad(Qt::Key_0)}, [] { return 1.0; });
}
