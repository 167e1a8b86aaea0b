#pragma once

namespace launcher {

// The installed program's file, the user's private folder for it and the copy in that folder
// all have this name.
inline constexpr char ProgramName[] = "kestrava-tahsilat";

} // namespace launcher
