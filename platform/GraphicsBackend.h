#pragma once
#include <QString>

// Whether an OpenGL renderer (its GL_RENDERER string) draws on the processor: Mesa's llvmpipe
// and softpipe, and the other software rasterizers.
bool IsSoftwareRenderer(const QString& renderer);

// On a desktop whose OpenGL draws on the processor (no graphics driver, a virtual or remote
// display), the browser draws with Qt Quick's software renderer instead: through software
// OpenGL every frame composes the whole window several times over, about a tenth of a second of
// processor time for each change of the page, where the software renderer paints only what
// changed. Where OpenGL cannot start at all, the same. Call after the application object is built
// and before the first browser view; a backend chosen in the environment is left as it is.
void ChooseGraphicsBackend();
