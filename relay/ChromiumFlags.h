#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The engine's own command-line words from its flags variable, split as Qt WebEngine splits
// them: at blanks, except inside double quotes, which go.
std::vector<std::string> SplitChromiumFlags(std::string_view flags);

// The value of the last --name=value among words; none when the switch is absent.
std::optional<std::string> ChromiumSwitchValue(const std::vector<std::string>& words,
                                               std::string_view name);
