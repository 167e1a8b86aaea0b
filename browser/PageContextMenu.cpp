/*
 * Opens a short menu of page actions where the view was asked for one. Use ties the view's signal
 * to ShowMenu, which takes its entries from CommandsFor and triggers the chosen one on the page.
 * The engine's last request decides the entries, tried in order: editable field, selection, then
 * navigation.
 */
#include "browser/PageContextMenu.h"

#include "browser/CashierTexts.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using EditFlag = QWebEngineContextMenuRequest::EditFlag;

struct Command {
    QWebEnginePage::WebAction action;
    QString text;
    bool enabled;
};

// What the menu offers where the cashier clicked; request is null when the engine sent none.
QList<Command> CommandsFor(const QWebEngineContextMenuRequest* request, QWebEnginePage* page) {
    namespace CashierTexts = browser::CashierTexts;
    // Tested before the selection, so text selected inside a field still gets the full set.
    // Commands the flags rule out stay listed, but greyed.
    if (request && request->isContentEditable()) {
        const auto flags = request->editFlags();
        return {{QWebEnginePage::Cut, CashierTexts::Cut, flags.testFlag(EditFlag::CanCut)},
                {QWebEnginePage::Copy, CashierTexts::Copy, flags.testFlag(EditFlag::CanCopy)},
                {QWebEnginePage::Paste, CashierTexts::Paste, flags.testFlag(EditFlag::CanPaste)},
                {QWebEnginePage::SelectAll, CashierTexts::SelectAll,
                 flags.testFlag(EditFlag::CanSelectAll)}};
    }
    if (request && !request->selectedText().isEmpty())
        return {{QWebEnginePage::Copy, CashierTexts::Copy, true}};
    // Going back or forward only where the page's history has somewhere to go.
    QList<Command> commands;
    // Left out rather than greyed: a page without history offers Reload alone.
    if (page->action(QWebEnginePage::Back)->isEnabled())
        commands.append({QWebEnginePage::Back, CashierTexts::Back, true});
    if (page->action(QWebEnginePage::Forward)->isEnabled())
        commands.append({QWebEnginePage::Forward, CashierTexts::Forward, true});
    commands.append({QWebEnginePage::Reload, CashierTexts::Reload, true});
    return commands;
}

void ShowMenu(QWebEngineView* view, const QPoint& at) {
    QPointer<QWebEnginePage> page = view->page();
    if (!page)
        return;
    auto* menu = new QMenu(view);
    // Each request builds a new menu and popup() does not wait, so without this closed menus would
    // pile up under the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Command& command : CommandsFor(view->lastContextMenuRequest(), page)) {
        QAction* item = menu->addAction(command.text);
        item->setEnabled(command.enabled);
        // The page is also the connection's context, so the connection ends with it; the action is
        // copied because command lasts only for this pass.
        QObject::connect(item, &QAction::triggered, page, [page, action = command.action] {
            if (page)
                page->triggerAction(action);
        });
    }
    menu->popup(view->mapToGlobal(at));
}

} // namespace

void PageContextMenu::Use(QWebEngineView* view) {
    // The engine hands a custom policy's request to the view's signal instead of its own menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view,
                     [view](const QPoint& at) { ShowMenu(view, at); });
}
