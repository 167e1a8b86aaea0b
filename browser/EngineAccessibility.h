#pragma once

// The engine on Linux builds no accessibility tree for its pages unless it is told to before it
// starts: without it a screen reader finds the portal's page empty. Told, it still builds the
// tree only once an assistive technology turns Qt's accessibility on, so the start costs nothing
// when none runs. Call before the first browser view is made.
void EnableEngineAccessibility();
