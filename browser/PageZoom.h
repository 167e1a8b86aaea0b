#pragma once
#include <QString>

class QWebEngineView;

// The page's size on the screen, for weak eyes: Ctrl++ (also Ctrl+= and the keypad's +), Ctrl+-
// and Ctrl+0 zoom in, out and back, in the steps browsers use, with a short note of the level.
// One level for every page of the program (the main window's and the popups'), kept until the
// program closes: the engine keeps a zoom per page and drops it on some navigations, so each
// load is given the level again. Ctrl+wheel over the page steps the same way, in place of the
// engine's own zoom.
namespace PageZoom {

// The levels the keys step through, as factors, from the smallest to the largest.
inline constexpr double Steps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,
                                   1.1,  1.25, 1.5, 1.75, 2.0,  2.5, 3.0};

// The level that many steps in (steps > 0) or out (steps < 0) from factor, which need not be a
// step itself (the page's own may not be); the smallest and largest steps are the ends.
double Step(double factor, int steps);

// The view's page takes the level, and the keys (in the view's window) and the wheel (over
// the page) set it, from now on.
void Use(QWebEngineView* view);

} // namespace PageZoom
