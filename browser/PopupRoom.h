#pragma once

class QWebEnginePage;

// Whether there is room for another popup. While the program has as many popups open as it
// allows, a page's window.open() without the user's click returns null, as a popup blocker's
// does, so that the page can tell that no window came; with room again, it opens as before.
namespace PopupRoom {

// Keeps page's permission to open windows by script in step with the room, from now on.
void Watch(QWebEnginePage* page);
// The number of open popups changed.
void Update();
bool Full();

} // namespace PopupRoom
