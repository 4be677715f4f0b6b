/*
 * Checks registry emulation in two layers: TRegistryHive, which converts export text to keys and
 * values and back, and TRegistry, which opens a key in a hive file and reads or writes integers
 * there. The first tests work in memory on one sample export. The file tests run with
 * XDG_CONFIG_HOME pointing into a temporary folder; they usually prepare a hive file, open a key,
 * use it and compare the file's bytes. A key must be open before its values are used, and a write
 * reaches the file without waiting for CloseKey.
 */
#include "platform/registry_hive.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using quorva::RegistryError;
using quorva::TRegistry;
using quorva::TRegistryHive;

// TRegistry takes the root and the key path separately; in the file they appear joined by a
// backslash, as in the section headers of kExport.
const QString kRoot = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kKey = QStringLiteral("SOFTWARE\\Quorva");

// Encodes the expected file by hand, so that a wrong byte order in the hive code cannot cancel
// itself out. After the mark FF FE comes the low byte of each 16-bit unit, then the high one: 'W'
// (0x0057) gives 57 00 and 校 (0x6821) gives 21 68.
QByteArray Utf16(const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping the test.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An export with every kind of line the format has; Hex values are written
// the way exports wrap them.
const QString kExport = QStringLiteral(
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva]\r\n"
    "\"Ver\"=dword:00000001\r\n"
    "\"Name\"=\"C:\\\\x \\\"y\\\" 校验\"\r\n"
    "@=\"default\"\r\n"
    "\"Bin\"=hex:01,02,ff\r\n"
    "\"Big\"=hex(b):00,01,00,00,00,00,00,00\r\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    "  16,17,18,19\r\n"
    "\"Empty\"=hex(0):\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
    "\"Path\"=hex(2):25,00,00,00\r\n"
    "\r\n");

// Looks up names in other cases than the export spells them: "VER" for "Ver", "name" for "Name".
TEST(RegistryHiveFormat, ReadsEveryValueKind) {
    auto hive = TRegistryHive::Parse(Utf16(kExport));
    ASSERT_TRUE(hive);
    ASSERT_EQ(hive->keys().size(), 2);
    const quorva::TRegistryKey* key = hive->FindKey("hkey_local_machine\\software\\QUORVA");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 7);
    struct Expected {
        const char* name;
        quint32 type;
        QByteArray data;
    };
    const Expected expected[] = {
        {"VER", quorva::RegDword, QByteArray::fromHex("01000000")},
        {"name", quorva::RegSz, QByteArray::fromHex("43003a005c0078002000220079002200200021688c9a0000")},
        {"", quorva::RegSz, QByteArray::fromHex("640065006600610075006c0074000000")},
        {"Bin", quorva::RegBinary, QByteArray::fromHex("0102ff")},
        {"Big", quorva::RegQword, QByteArray::fromHex("0001000000000000")},
        {"Long", quorva::RegBinary, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213141516171819")},
        {"Empty", quorva::RegNone, QByteArray()},
    };
    for (const Expected& want : expected) {
        const quorva::TRegistryValue* value = key->FindValue(want.name);
        ASSERT_NE(value, nullptr) << want.name;
        EXPECT_EQ(value->type, want.type) << want.name;
        EXPECT_EQ(value->data.toHex(), want.data.toHex()) << want.name;
    }
}

TEST(RegistryHiveFormat, WritesExportTextThatReadsBackTheSame) {
    auto hive = TRegistryHive::Parse(Utf16(kExport));
    ASSERT_TRUE(hive);
    const QByteArray written = hive->Serialize();
    // This also fixes where a long list wraps: Long breaks after 22 bytes (00 to 15), with a comma
    // and a backslash, and goes on after two blanks.
    EXPECT_EQ(written, Utf16(kExport));
    auto again = TRegistryHive::Parse(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Serialize(), written);
}

// A quoted string gets one NUL when read, so "a" written that way would come back as 41 00 00 00
// instead of 41 00. "b" has nine bytes, which is not even a whole number of UTF-16 units. "c" has
// two bytes, and the dword: notation would return four.
TEST(RegistryHiveFormat, KeepsTextThatAQuotedStringCannotCarry) {
    TRegistryHive hive;
    // A REG_SZ without its NUL, and one with a NUL inside, must not turn into other data.
    hive.AddKey("K").values = {{"a", quorva::RegSz, QByteArray::fromHex("4100")},
                               {"b", quorva::RegSz, QByteArray::fromHex("410000004200000000")},
                               {"c", quorva::RegDword, QByteArray::fromHex("0102")}};
    auto again = TRegistryHive::Parse(hive.Serialize());
    ASSERT_TRUE(again);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again->keys()[0].values[i].type, hive.keys()[0].values[i].type);
        EXPECT_EQ(again->keys()[0].values[i].data, hive.keys()[0].values[i].data);
    }
}

TEST(RegistryHiveFormat, AcceptsUtf8WithOrWithoutMarkAndLfLineEnds) {
    QString text = kExport;
    text.replace("\r\n", "\n");
    // The sample holds two Chinese characters, so the UTF-8 really has to be decoded and not just
    // widened byte by byte.
    for (const QByteArray& bytes : {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8()}) {
        auto hive = TRegistryHive::Parse(bytes);
        ASSERT_TRUE(hive);
        EXPECT_EQ(hive->Serialize(), Utf16(kExport));
    }
}

// Names that differ only in case are the same name, for keys and for values. The first line also
// shows that dword: takes fewer than eight digits.
TEST(RegistryHiveFormat, LaterLineForTheSameNameWins) {
    auto hive = TRegistryHive::Parse(
        "Windows Registry Editor Version 5.00\n[K]\n\"A\"=dword:1\n[k]\n\"a\"=\"x\"\n");
    ASSERT_TRUE(hive);
    ASSERT_EQ(hive->keys().size(), 1);
    ASSERT_EQ(hive->keys()[0].values.size(), 1);
    EXPECT_EQ(hive->keys()[0].values[0].type, quorva::RegSz);
}

struct RejectCase {
    const char* name;
    QByteArray text;
};

class RegistryHiveRejects : public ::testing::TestWithParam<RejectCase> {};

// Parse must refuse the text as a whole, even where the lines before the bad one are fine.
TEST_P(RegistryHiveRejects, TextThatIsNotAHive) {
    EXPECT_FALSE(TRegistryHive::Parse(GetParam().text));
}

// Also used by the file tests below to write small hives as UTF-8 with bare LF.
const QByteArray kHead = "Windows Registry Editor Version 5.00\n";

// In NoEqualsAfterName the quote meant to open the value closes the name "A=", so x stands where
// the equals sign belongs. In UnknownEscape the text holds a backslash and the letter n, not a
// line end. HexOddDigits has three digits, which do not make whole bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryHiveRejects,
    ::testing::Values(RejectCase{"Empty", QByteArray()}, RejectCase{"Garbage", "garbage"},
                      RejectCase{"OldHeader", "REGEDIT4\n[K]\n"},
                      RejectCase{"NoHeader", "[K]\n\"A\"=dword:00000001\n"},
                      RejectCase{"ValueOutsideKey", kHead + "\"A\"=dword:00000001\n"},
                      RejectCase{"KeyDeletion", kHead + "[-K]\n"},
                      RejectCase{"UnclosedKey", kHead + "[K\n"},
                      RejectCase{"ValueDeletion", kHead + "[K]\n\"A\"=-\n"},
                      RejectCase{"DwordTooLong", kHead + "[K]\n\"A\"=dword:123456789\n"},
                      RejectCase{"DwordNegative", kHead + "[K]\n\"A\"=dword:-1\n"},
                      RejectCase{"DwordHexPrefix", kHead + "[K]\n\"A\"=dword:0x1\n"},
                      RejectCase{"DwordEmpty", kHead + "[K]\n\"A\"=dword:\n"},
                      RejectCase{"HexBadDigit", kHead + "[K]\n\"A\"=hex:1g\n"},
                      RejectCase{"HexOddDigits", kHead + "[K]\n\"A\"=hex:123\n"},
                      RejectCase{"HexBadType", kHead + "[K]\n\"A\"=hex(x):00\n"},
                      RejectCase{"NoEqualsAfterName", kHead + "[K]\n\"A=\"x\"\n"},
                      RejectCase{"JunkAfterString", kHead + "[K]\n\"A\"=\"x\" junk\n"},
                      RejectCase{"UnknownEscape", kHead + "[K]\n\"A\"=\"a\\nb\"\n"},
                      RejectCase{"NameUnquoted", kHead + "[K]\nA=dword:1\n"},
                      RejectCase{"StrayBytes", kHead + "[K]\n\xFF\xFE\n"},
                      RejectCase{"Utf16OddByte", QByteArray("\xFF\xFE\x57", 3)}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

// ---- the hive file ----

class RegistryFileTest : public ::testing::Test {
protected:
    // Must stay ahead of hive, whose initializer calls folder.Path(): members are initialized in
    // the order of their declaration.
    quorva::test::TempFolder folder;
    QString hive = folder.Path() + "/config/Quorva/registry.reg";

    // Nothing here may reach the user's own hive; the binary's other tests get
    // their environment back afterwards.
    QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset and for an empty variable, so this flag
    // decides whether TearDown sets or removes it. Both are read when the fixture is built, before
    // SetUp changes the variable.
    bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    void SetUp() override { qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.Path() + "/config")); }
    void TearDown() override {
        if (hadConfigHome) qputenv("XDG_CONFIG_HOME", savedConfigHome);
        else qunsetenv("XDG_CONFIG_HOME");
    }
    // Has to name the same file as hive, here relative to the folder.
    void WriteHive(const QByteArray& bytes) { folder.Write("config/Quorva/registry.reg", bytes); }
};

TEST_F(RegistryFileTest, HivePathFollowsXdgConfigHome) {
    qputenv("XDG_CONFIG_HOME", folder.Path().toUtf8());
    EXPECT_EQ(quorva::DefaultHivePath(), folder.Path() + "/Quorva/registry.reg");
    // A relative value is ignored, as the base directory rules say.
    qputenv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(quorva::DefaultHivePath(), QDir::homePath() + "/.config/Quorva/registry.reg");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(quorva::DefaultHivePath(), QDir::homePath() + "/.config/Quorva/registry.reg");
    // The variable is unset at this point; this points it into the temporary folder again until
    // TearDown restores the earlier state.
    SetUp();
}

TEST_F(RegistryFileTest, ReadOnlyOpenFailsWithoutTouchingAnything) {
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    // A failed read-only open must not leave even an empty folder behind.
    EXPECT_FALSE(QFileInfo::exists(folder.Path() + "/config"));

    // The remaining two reasons to fail: a file that does not parse, and a valid hive without the
    // key.
    WriteHive("not a hive");
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    WriteHive(kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n");
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    // The hive was written as UTF-8, so even a rewrite that kept its content would show up here as
    // UTF-16.
    EXPECT_EQ(ReadBytes(hive), kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n");
    // With no key open the answer is a plain false, not an exception.
    EXPECT_FALSE(registry.ValueExists("Ver"));
}

TEST_F(RegistryFileTest, ReadsOnlyDwordsOfAtMostFourBytes) {
    // hex(4) is the dword type with its bytes written out, which allows lengths that dword: cannot
    // express: one byte in Short, five in Wide.
    WriteHive(kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva]\n"
                      "\"Dword\"=dword:00000100\n\"Short\"=hex(4):ff\n\"Text\"=\"1\"\n"
                      "\"Bin\"=hex:01,00,00,00\n\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
                      "\"Wide\"=hex(4):01,00,00,00,00\n\"BigEndian\"=hex(5):00,00,00,01\n");
    TRegistry registry(hive, kRoot);
    ASSERT_TRUE(registry.OpenKeyReadOnly("software\\quorva"));
    EXPECT_TRUE(registry.ValueExists("DWORD"));
    EXPECT_FALSE(registry.ValueExists("Nope"));
    // dword:00000100 is 0x100, so 256. Short's single byte ff is extended with zeros and gives
    // 255, not -1.
    EXPECT_EQ(registry.ReadInteger("dword"), 256);
    EXPECT_EQ(registry.ReadInteger("Short"), 255);
    // Bin holds the same four bytes a dword of 1 would have, yet is refused: the type decides, not
    // just the length. A missing value throws as well.
    for (const char* name : {"Text", "Bin", "Qword", "Wide", "BigEndian", "Nope"})
        EXPECT_THROW(registry.ReadInteger(name), RegistryError) << name;
    EXPECT_THROW(registry.WriteInteger("Dword", 1), RegistryError);  // opened read-only
}

TEST_F(RegistryFileTest, OpenWithCreationMakesFoldersFileAndKey) {
    TRegistry registry(hive, kRoot);
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteInteger("Ver", 1);
    registry.WriteInteger("MD5", 0);
    registry.CloseKey();
    // Values appear in the order they were first written.
    EXPECT_EQ(ReadBytes(hive), Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva]\r\n"
                                     "\"Ver\"=dword:00000001\r\n\"MD5\"=dword:00000000\r\n\r\n"));
    // Hidden entries are listed too, so a leftover whose name begins with a dot would be noticed.
    EXPECT_EQ(QDir(folder.Path() + "/config/Quorva").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"registry.reg"});  // no temporary file left behind
}

TEST_F(RegistryFileTest, WriteKeepsOtherKeysValuesTypesAndSpelling) {
    WriteHive(Utf16(kExport));
    TRegistry registry(hive, kRoot);
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    // Finds the existing "Ver" and changes its data only; the spelling in the file stays.
    registry.WriteInteger("VER", 0);
    registry.WriteInteger("Size", 1);
    QString expected = kExport;
    expected.replace("\"Ver\"=dword:00000001", "\"Ver\"=dword:00000000");
    // A new value goes behind the last one of its own key, not to the end of the file.
    expected.replace("\"Empty\"=hex(0):\r\n", "\"Empty\"=hex(0):\r\n\"Size\"=dword:00000001\r\n");
    // Read while the key is still open, so each write must already have reached the file.
    EXPECT_EQ(ReadBytes(hive), Utf16(expected));
}

TEST_F(RegistryFileTest, OpenWithoutCreationNeedsTheKey) {
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKey(kKey, false));
    EXPECT_FALSE(QFileInfo::exists(hive));
}

// Opening read-only fails and leaves the bytes alone. Opening with creation succeeds on the same
// content, and the write then puts a valid hive in its place.
TEST_F(RegistryFileTest, UnparsableHiveIsReplacedOnlyByAWrite) {
    WriteHive("\x01\x02 not a hive");
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    EXPECT_EQ(ReadBytes(hive), "\x01\x02 not a hive");
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteInteger("Ver", 1);
    auto parsed = TRegistryHive::Parse(ReadBytes(hive));
    ASSERT_TRUE(parsed);
    EXPECT_NE(parsed->FindKey(kRoot + "\\" + kKey)->FindValue("Ver"), nullptr);
}

TEST_F(RegistryFileTest, FolderThatCannotBeMadeMeansNoKey) {
    // A regular file already has the folder's name, so the folder cannot be created.
    folder.Write("config/Quorva", "a file where the folder belongs");
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKey(kKey, true));
    // The failed open left no key to write to, which must raise an error and not lose the value
    // silently.
    EXPECT_THROW(registry.WriteInteger("Ver", 1), RegistryError);
}

TEST_F(RegistryFileTest, WriteThroughALinkKeepsTheLink) {
    const QString real = folder.Write("elsewhere/hive.reg", Utf16(kExport));
    // The link needs its parent folder, which nothing has created so far in this test.
    QDir().mkpath(folder.Path() + "/config/Quorva");
    ASSERT_TRUE(QFile::link(real, hive));
    TRegistry registry(hive, kRoot);
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteInteger("Ver", 0);
    EXPECT_TRUE(QFileInfo(hive).isSymLink());
    // The link alone would also survive if nothing were written; the changed target shows that the
    // write went through it.
    EXPECT_NE(ReadBytes(real), Utf16(kExport));
}

}  // namespace
