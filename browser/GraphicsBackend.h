#pragma once

// Where OpenGL cannot start at all (no GL driver for this display, a remote X server without
// GLX), the engine's view would crash on its first frame: the browser then draws with Qt Quick's
// software renderer instead. Everywhere else it draws through OpenGL, software rasterizers
// included: under the software renderer the program's own dialogs over the window were left
// unpainted. Call after the application object is built and before the first browser view; a
// backend chosen in the environment is left as it is.
void ChooseGraphicsBackend();
