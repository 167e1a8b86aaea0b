#pragma once

// What a screen reader finds of the program's own notices and windows. The notices lie over a
// page or in the menu bar, where Qt's tree of a window does not reach: each is an alert named by
// its text, with its button, listed by its window, and announced when it comes up or says
// something new. A popup is a window named by its title. Call once the application object
// exists, before the first window is built.
void InstallNoticeAccessibility();
