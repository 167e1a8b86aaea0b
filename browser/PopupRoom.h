#pragma once

class QWebEnginePage;
class QWebEngineView;

// Whether there is room for another popup. While the program has as many popups open as it
// allows, a page's window.open() returns null, as a popup blocker's does, so that the page can
// tell that no window came; with room again, it opens as before. Without the user's click the
// engine refuses it by the page's setting kept here; under a click, which the engine lets past
// that setting, the page's own window.open() asks first (BrowserPage).
namespace PopupRoom {

// The windows the portal may have open at once; requests past them are dropped (with a note,
// and window.open() returns null), so that a page opening windows in a loop cannot exhaust the
// machine.
inline constexpr int MaxOpenPopups = 5;

// Keeps page's permission to open windows by script in step with the room, from now on.
void Watch(QWebEnginePage* page);
// A popup opened, or closed: the count the room is judged by.
void Opened();
void Closed();
bool Full();
// Tells the cashier, in the window of the view whose page asked, that no window was opened and
// how to go on: a line over the top of the page that goes by itself, in that window only, so
// that it is neither drawn over the popups nor hidden under them.
void TellFull(QWebEngineView* view);

} // namespace PopupRoom
