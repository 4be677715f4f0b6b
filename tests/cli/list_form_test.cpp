// Learning a list's form from one of its lines, and writing a new line the
// same way: the new line must read back as the same name and digest.

#include "cli/list_form.h"

#include <gtest/gtest.h>

using namespace quorva;

namespace {

// "abc" and "xyz" under SHA-256, CRC-32 and MD5.
const char kAbc256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kXyz256[] = "3608bca1e44ea6c4d268eb6db02260269892c0b42b86bbf1e77a6fa16c3c9282";
const char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";
const char kXyzMd5[] = "d16fb36f0911f878998c136191af705e";

struct FormCase {
    const char* what;
    QByteArray list;       // the list's name, for the algorithm it implies
    QByteArray line;       // a line of it, its end included
    QByteArray newName;
    const char* newHex;    // the new file's digest
    std::optional<QByteArray> newLine;
};

QByteArray WithoutEnd(const QByteArray& line, QByteArray& end) {
    const qsizetype cut = line.endsWith("\r\n") ? 2 : 1;
    end = line.right(cut);
    return line.chopped(cut);
}

}  // namespace

TEST(ListForm, NewLinesTakeTheFormOfTheListsLines) {
    const QByteArray abc = kAbc256, xyz = kXyz256, abcMd5 = kAbcMd5, xyzMd5 = kXyzMd5;
    const FormCase cases[] = {
        {"GNU", "SHA256SUMS", abc + "  a\n", "b", kXyz256, xyz + "  b\n"},
        {"GNU, -b", "SHA256SUMS", abc + " *a\n", "b", kXyz256, xyz + " *b\n"},
        {"one space", "SHA256SUMS", abc + " a\n", "b", kXyz256, xyz + " b\n"},
        {"upper-case hex", "SHA256SUMS", abc.toUpper() + "  a\n", "b", kXyz256, xyz.toUpper() + "  b\n"},
        {"CR LF", "SHA256SUMS", abc + "  a\r\n", "b", kXyz256, xyz + "  b\r\n"},
        {"an escaped name", "SHA256SUMS", "\\" + abc + "  a\\nb\n", "c", kXyz256, xyz + "  c\n"},
        {"escaping a new name", "SHA256SUMS", abc + "  a\n", "b\\c\nd", kXyz256, "\\" + xyz + "  b\\\\c\\nd\n"},
        {"BSD tag", "list", "SHA256 (a) = " + abc + "\n", "b", kXyz256, "SHA256 (b) = " + xyz + "\n"},
        {"BSD tag, another spelling", "list", "MD5 (a) = " + abcMd5 + "\n", "b", kXyzMd5, "MD5 (b) = " + xyzMd5 + "\n"},
        {"SFV", "x.sfv", "a 352441C2\n", "b", "eb8eba67", QByteArray("b EB8EBA67\n")},
        {"SFV, lower case", "x.sfv", "a 352441c2\n", "b", "eb8eba67", QByteArray("b eb8eba67\n")},
        {"SFV cannot hold a line feed", "x.sfv", "a 352441C2\n", "b\nc", "eb8eba67", std::nullopt},
    };
    for (const FormCase& c : cases) {
        ListForm listForm;
        listForm.kind = KindFromFileName(View(c.list));
        ListLineParser parser(listForm);
        QByteArray end;
        const QByteArray line = WithoutEnd(c.line, end);
        const ListLine entry = parser.Parse(View(line));
        ASSERT_EQ(entry.kind, ListLine::Kind::Entry) << c.what;
        const std::optional<ListLineForm> form = FormOfLine(View(line), entry, end);
        ASSERT_TRUE(form) << c.what;
        const std::optional<QByteArray> added = FormatListLine(*form, View(c.newName), QByteArray::fromHex(c.newHex));
        EXPECT_EQ(added, c.newLine) << c.what;
        if (!added) continue;
        // The new line reads back, in the same list, as the new file.
        const ListLine back = parser.Parse(View(WithoutEnd(*added, end)));
        EXPECT_EQ(back.kind, ListLine::Kind::Entry) << c.what;
        EXPECT_EQ(back.name, c.newName) << c.what;
        EXPECT_EQ(back.digest.toHex(), QByteArray(c.newHex).toLower()) << c.what;
    }
}

TEST(ListForm, ZeroEndedListsKeepNamesAsTheyAre) {
    ListForm listForm;
    listForm.zero = true;
    ListLineParser parser(listForm);
    const QByteArray line = QByteArray(kAbc256) + "  a\nb";
    const ListLine entry = parser.Parse(View(line));
    ASSERT_EQ(entry.kind, ListLine::Kind::Entry);
    const std::optional<ListLineForm> form = FormOfLine(View(line), entry, QByteArray(1, '\0'));
    ASSERT_TRUE(form);
    EXPECT_EQ(FormatListLine(*form, "c\nd", QByteArray::fromHex(kXyz256)), QByteArray(kXyz256) + "  c\nd" + '\0');
}

TEST(ListForm, ALineInNoWrittenFormGivesNone) {
    // rhash pads its tags to one width; quorva-cli would not write that line
    // again, so it learns no form from it.
    const QByteArray line = "MD5   (a) = " + QByteArray(kAbcMd5);
    ListLineParser parser{ListForm{}};
    const ListLine entry = parser.Parse(View(line));
    ASSERT_EQ(entry.kind, ListLine::Kind::Entry);
    EXPECT_FALSE(FormOfLine(View(line), entry, "\n"));
}
