#pragma once
#include <QString>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// A composed text as the program builds it, and the words it must read, for the tests that pin a
// folder's texts word for word.
struct ComposedText {
    const char* name;
    QString text;
    const char* expected;
};

inline void ExpectWordForWord(std::initializer_list<ComposedText> texts) {
    for (const ComposedText& composed : texts) {
        SCOPED_TRACE(composed.name);
        EXPECT_EQ(composed.text.toStdString(), composed.expected);
    }
}
