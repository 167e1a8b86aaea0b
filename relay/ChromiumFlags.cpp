/*
 * Turns the engine's flags text into words in one pass, then looks a switch up among them. The
 * text must be split first, since the look-up compares whole words and knows nothing of quotes.
 */
#include "relay/ChromiumFlags.h"

#include <utility>

std::vector<std::string> SplitChromiumFlags(std::string_view flags) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (const char c : flags) {
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word even with nothing inside it, so "" yields an empty word and
            // --a="x y" yields the single word --a=x y.
            inWord = true;
        } else if ((c == ' ' || c == '\t' || c == '\n') && !quoted) {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::optional<std::string> ChromiumSwitchValue(const std::vector<std::string>& words,
                                               std::string_view name) {
    std::optional<std::string> value;
    for (const std::string& word : words) {
        for (const std::string_view dashes : {"--", "-"}) {
            const std::string prefix = std::string(dashes) + std::string(name) + "=";
            if (word.starts_with(prefix)) {
                value = word.substr(prefix.size());
                // Leaves only the loop over dashes, so a later word can still overwrite the value.
                break;
            }
        }
    }
    return value;
}
