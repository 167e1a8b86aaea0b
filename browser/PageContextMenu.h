#pragma once

class QWebEngineView;

// The menu a right-click (or the menu key) opens over a page, in place of the engine's own: only
// what a cashier uses, in Turkish. A field that takes text gets the clipboard's commands, a
// selection its copy, the rest of the page going back, forward and reloading. Nothing saves the
// page, shows its source, inspects it or opens a link elsewhere. Each command is the page's own
// action, so a reload here is the same reload as F5's.
namespace PageContextMenu {

// The view shows this menu from now on.
void Use(QWebEngineView* view);

} // namespace PageContextMenu
