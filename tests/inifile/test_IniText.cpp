/*
 * Checks the INI text engine as functions on byte arrays: IniReadValue looks one key up, and
 * IniWriteValue returns a changed copy of the whole text. Two tables drive the basic checks, one
 * of lookups and one of texts before and after a write, and a failing row is reported under its
 * name. Refusals are observed through a helper that turns the thrown ERuntimeError into its
 * message. The final test builds texts from random fragments and requires that a written value
 * reads back trimmed. No file is touched, and no test depends on another having run.
 */
#include "base/RuntimeError.h"
#include "inifile/IniText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Lets gtest print the values in failure messages.
std::string Show(const std::optional<QString>& value) {
    // The quotes keep a missing key, an empty value and a value that reads (missing) apart, so two
    // Show results can be compared in place of the optionals.
    return value ? '"' + value->toStdString() + '"' : std::string("(missing)");
}

// ReadCases copies this text during static initialisation, which runs in order of definition, so
// it has to stay above that table. Several rows share it: moving a line to another section or
// changing the order of equal keys can alter more than one expected result.
const QByteArray Fixture = "; Bilgiler.ini\n"
                           "Username=before any section\n"
                           "[Other]\n"
                           "Username=other@ornek.com\n"
                           "\n"
                           "[login]\n"
                           "  USERNAME =  ali@ornek.com  \n"
                           "Password=\tabc\t\n"
                           "Username=second@ornek.com\n"
                           "NoEquals\n"
                           "Empty=\n"
                           "Note=a ; not a comment\n"
                           "#[Hidden]\n"
                           ";Commented=x\n"
                           "Turkish=şifre ı\n"
                           "[Login]\n"
                           "Extra=in the second Login section\n"
                           "[Open\n"
                           "Tail=after a broken header\n";

struct ReadCase {
    const char* name;
    QByteArray text;
    const char* section;
    const char* key;
    // nullopt stands for a key that is not found, an empty string for a key that is present
    // without a value.
    std::optional<QString> expected;
};

// Lines end at \n only. In the lone CR row the whole text is therefore one line, Username never
// starts a line of its own, and the key is missing. In the CRLF row the \r belongs to the line
// ending and must not reach the value.
const ReadCase ReadCases[] = {
    {"missing section", Fixture, "Missing", "Username", std::nullopt},
    {"missing key", Fixture, "Login", "Missing", std::nullopt},
    {"names match in any letter case, blanks around name and value trimmed", Fixture, "LOGIN",
     "username", "ali@ornek.com"},
    {"tabs around a value are trimmed", Fixture, "Login", "Password", "abc"},
    {"a present empty value is empty, not missing", Fixture, "Login", "Empty", ""},
    {"the first of two equal keys is read", Fixture, "Other", "username", "other@ornek.com"},
    {"a line without = is no key", Fixture, "Login", "NoEquals", std::nullopt},
    {"; inside a value is part of it", Fixture, "Login", "Note", "a ; not a comment"},
    {"a commented-out header opens no section", Fixture, "Hidden", "Turkish", std::nullopt},
    {"a commented-out key is no key", Fixture, "Login", ";Commented", std::nullopt},
    {"UTF-8 text is read as such", Fixture, "Login", "Turkish", "şifre ı"},
    {"only the first of two equal sections is read", Fixture, "Login", "Extra", std::nullopt},
    {"a header without ] opens no section", Fixture, "Login", "Tail", std::nullopt},
    {"keys before the first section belong to none", "Username=x\n[Login]\n", "Login", "Username",
     std::nullopt},
    {"CRLF line endings are not part of a value", "[Login]\r\nUsername=a@b\r\n", "Login",
     "Username", "a@b"},
    {"a last line without line break is read", "[Login]\nUsername=a@b", "Login", "Username", "a@b"},
    {"a byte order mark does not hide the first header", "\xEF\xBB\xBF[Login]\nUsername=a@b\n",
     "Login", "Username", "a@b"},
    {"spaces inside a section header are trimmed", "[ Login ]\nUsername=a@b\n", "Login", "Username",
     "a@b"},
    {"a lone CR is part of the line", "[Login]\rUsername=a@b\n", "Login", "Username", std::nullopt},
};

TEST(IniText, ReadsTheValueOfTheFirstMatchingKey) {
    for (const ReadCase& c : ReadCases) {
        const auto value = IniReadValue(c.text, c.section, c.key);
        EXPECT_EQ(Show(value), Show(c.expected)) << c.name;
    }
}

// The limit counts UTF-16 code units, as QString does, and applies after trimming: three leading
// spaces before 2047 characters still leave all 2047.
TEST(IniText, ReadsAtMost2047CharactersAfterTrimming) {
    const QString longValue(3000, QLatin1Char('x'));
    const QString exact(2047, QLatin1Char('y'));
    // 2046 units and the two of the emoji make 2048. A plain cut at 2047 would keep half of the
    // surrogate pair, so the reader has to stop at 2046.
    const QString pairAtCut = QString(2046, QLatin1Char('z')) + QString::fromUtf8("😀");
    const struct {
        const char* name;
        QString stored;
        QString expected;
    } cases[] = {
        {"a longer value is cut", longValue, longValue.left(2047)},
        {"2047 characters are kept whole", exact, exact},
        {"leading blanks do not count", "   " + exact + "  ", exact},
        {"a character pair is not split", pairAtCut, pairAtCut.left(2046)},
    };
    for (const auto& c : cases) {
        const QByteArray text = "[Login]\nPassword=" + c.stored.toUtf8() + "\n";
        EXPECT_EQ(IniReadValue(text, "Login", "Password"), c.expected) << c.name;
    }
}

// One write into [Login], the section the test passes for each row. Both texts are complete, so a
// byte changed elsewhere fails the row.
struct WriteCase {
    const char* name;
    QByteArray before;
    const char* key;
    const char* value;
    QByteArray after;
};

// Blanks around = survive a replacement, blanks after the old value do not. A key added after an
// unfinished last line gets a break before it but none after it, while a new section ends with
// one. A lone CR at the end is no line break, so A=1\r gains a \n before the new key.
const WriteCase WriteCases[] = {
    {"replaces the value in place and keeps everything else",
     "; kept\n[Other]\nA=1\n\n[Login]\nUsername = old@x  \nPassword=p\n# end\n[B]\nC=3\n",
     "Username", "new@x",
     "; kept\n[Other]\nA=1\n\n[Login]\nUsername = new@x\nPassword=p\n# end\n[B]\nC=3\n"},
    {"replaces in place with CRLF line endings", "[Login]\r\nUsername=old\r\nPassword=p\r\n",
     "Username", "new", "[Login]\r\nUsername=new\r\nPassword=p\r\n"},
    {"matches names in any letter case and keeps their spelling", "[LOGIN]\nUSERNAME=old\n",
     "Username", "new", "[LOGIN]\nUSERNAME=new\n"},
    {"writes the first of two equal keys in the first equal section",
     "[Login]\nUsername=a\nUsername=b\n[login]\nUsername=c\n", "Username", "new",
     "[Login]\nUsername=new\nUsername=b\n[login]\nUsername=c\n"},
    {"adds a key after the section's last key, before blank lines and comments",
     "[Login]\nUsername=u\n\n; about B\n[B]\nX=1\n", "Password", "p",
     "[Login]\nUsername=u\nPassword=p\n\n; about B\n[B]\nX=1\n"},
    {"adds a key right after a header with no keys, in the file's line ending",
     "[Login]\r\n[B]\r\nX=1\r\n", "Username", "u", "[Login]\r\nUsername=u\r\n[B]\r\nX=1\r\n"},
    {"adds a key after a header that ends the file without a line break", "[Login]", "Username",
     "u", "[Login]\nUsername=u"},
    {"adds a key after a last line with a lone CR", "[Login]\nA=1\r", "Username", "u",
     "[Login]\nA=1\r\nUsername=u"},
    {"adds the section at the end of the file", "; c\r\n[B]\r\nX=1\r\n", "Username", "u",
     "; c\r\n[B]\r\nX=1\r\n[Login]\r\nUsername=u\r\n"},
    {"ends an unfinished last line before adding the section", "[B]\nX=1", "Username", "u",
     "[B]\nX=1\n[Login]\nUsername=u\n"},
    {"starts an empty file with the section", "", "Username", "u", "[Login]\nUsername=u\n"},
    {"keeps a byte order mark", "\xEF\xBB\xBF[Login]\nUsername=old\n", "Username", "new",
     "\xEF\xBB\xBF[Login]\nUsername=new\n"},
    {"writes UTF-8", "[Login]\nUsername=old\n", "Username", "kullanıcı@örnek.com",
     "[Login]\nUsername=kullanıcı@örnek.com\n"},
};

TEST(IniText, WriteChangesOneValueAndKeepsEveryOtherByte) {
    for (const WriteCase& c : WriteCases) {
        const QByteArray after =
            IniWriteValue(c.before, "Login", c.key, QString::fromUtf8(c.value));
        EXPECT_EQ(after.toStdString(), c.after.toStdString()) << c.name;
    }
}

// A read takes the first match, so a second write that appended another pair would leave the old
// value in force. Comparing the whole text rules out such a duplicate.
TEST(IniText, WritingTwiceLeavesOneKeyWithTheSecondValue) {
    const QByteArray once = IniWriteValue("[Other]\nA=1\n", "Login", "Username", "first");
    const QByteArray twice = IniWriteValue(once, "Login", "Username", "second");
    EXPECT_EQ(twice.toStdString(), "[Other]\nA=1\n[Login]\nUsername=second\n");
}

// What IniWriteValue refused the write with; empty when it wrote.
std::string Refusal(const QByteArray& before, const QString& section, const QString& key,
                    const QString& value) {
    try {
        // The result is dropped, since only the exception counts here. An exception of another
        // type passes through and fails the calling test.
        IniWriteValue(before, section, key, value);
    } catch (const ERuntimeError& error) {
        return error.what();
    }
    return {};
}

// Stored as it is, a@b\nPassword=x would put a second Password line above the real one, and a read
// would then return x instead of p.
TEST(IniText, RefusesAValueThatWouldStartANewLine) {
    const QByteArray before = "[Login]\nUsername=old\nPassword=p\n";
    for (const char* value : {"a@b\nPassword=x", "a@b\r\n[Other]", "a@b\r", "\n"}) {
        // The expected message names the section and the key but not the value. The value is
        // printed as hex on failure because its line breaks would be invisible.
        EXPECT_EQ(Refusal(before, "Login", "Username", value),
                  "[Login] Username değeri satır sonu içeremez.")
            << QByteArray(value).toHex().constData();
    }
}

// By the reading rules above, a section written as " Login" would be trimmed and match Login, and
// a key written as ;Username would be a comment. Such names are refused, not repaired.
TEST(IniText, RefusesNamesThatWouldReadBackAsOthers) {
    const struct {
        const char* section;
        const char* key;
    } cases[] = {{"Login]x", "Username"}, {"Lo\ngin", "Username"},   {"Login", "User=name"},
                 {"Login", ""},           {"Login", "User\r\nname"}, {" Login", "Username"},
                 {"Login\t", "Username"}, {"Login", "Username "},    {"Login", "#Username"},
                 {"Login", ";Username"},  {"Login", "[X]Username"}};
    for (const auto& c : cases) {
        // The section's name is judged first.
        const bool sectionRefused = QString(c.section) != "Login";
        // An empty text is enough, because the names are refused whether or not the section
        // exists.
        EXPECT_EQ(Refusal("", c.section, c.key, "v"),
                  sectionRefused ? std::string("Geçersiz bölüm adı: [") + c.section + "]"
                                 : std::string("Geçersiz anahtar adı: ") + c.key)
            << c.section << c.key;
    }
}

// A mark at the start of the file is skipped, but one at the start of a value is data. Qt's UTF-8
// decoding drops a mark that begins its input, so a value decoded on its own would lose it.
TEST(IniText, AValueStartingWithAByteOrderMarkKeepsIt) {
    const QString value = QChar(0xFEFF) + QString("ali@firma.example");
    const QByteArray written = IniWriteValue("[Login]\n", "Login", "Username", value);
    EXPECT_EQ(Show(IniReadValue(written, "Login", "Username")), Show(value));
}

// Arbitrary bytes must neither crash the engine nor break the write-then-read contract.
TEST(IniText, AValueWrittenIntoAnyTextReadsBack) {
    // Mostly syntax characters and the names looked up, so that random texts often form headers
    // and keys. \xC4 and \xB1 are the two halves of one UTF-8 letter and may meet or stay apart;
    // \xFF is never valid UTF-8.
    const char* pieces[] = {
        "[",    "]",    "=",       ";",        "#",        "\r",       "\n", "\r\n",         " ",
        "\t",   "\0",   "Login",   "LOGIN",    "Username", "Password", "x",  "\xEF\xBB\xBF", "\xC4",
        "\xB1", "\xFF", "[Login]", "Username="};
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(1234);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 5000; ++round) {
        QByteArray text;
        for (int i = length(random); i > 0; --i) {
            const char* p = pieces[piece(random)];
            // QByteArray built from a C string stops at the first NUL and would add nothing, so
            // that piece is made by length.
            text += *p == '\0' ? QByteArray(1, '\0') : QByteArray(p);
        }
        (void)IniReadValue(text, "Login", "Username");
        // The round number keeps the value from matching anything already in the text. The leading
        // blank is lost on reading: in round 7, " değer 7" comes back as "değer 7".
        const QString value = QString::fromUtf8(" değer ") + QString::number(round);
        const QByteArray written = IniWriteValue(text, "Login", "Username", value);
        ASSERT_EQ(Show(IniReadValue(written, "Login", "Username")), Show(value.trimmed()))
            << text.toHex().constData();
    }
}

} // namespace
