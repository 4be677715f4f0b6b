/*
 * Runs TRegistry against a real hive file in a temporary folder, and checks where DefaultHivePath
 * looks for one. The fixture redirects XDG_CONFIG_HOME, then most tests put bytes at the hive
 * path, open a key and read or write integers through it. Results are judged mainly by the file's
 * bytes on disk, so an unwanted rewrite shows as well as a wrong value. An open that fails has to
 * leave the disk as it was.
 */
#include "platform/registry_store.h"

#include "platform/path_codec.h"

#include "tests/support/hive_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using quorva::test::HiveBytes;
using quorva::test::kExport;
using quorva::RegistryError;
using quorva::TRegistry;
using quorva::RegistryHive;

// The root goes to the constructor and the key path is relative to it; a full key name in the file
// is the two joined by a backslash.
const QString kRoot = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kKey = QStringLiteral("SOFTWARE\\Quorva");

// A file that cannot be opened and an empty one both give an empty array.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends in a bare line feed, while the store writes CR LF, so a hive built on this would show a
// rewrite even if its content stayed the same.
const QByteArray kHead = "Windows Registry Editor Version 5.00\n";

class RegistryFileTest : public ::testing::Test {
protected:
    // Must stay above hive, whose initialiser uses it: members are initialised in the order they
    // are declared.
    quorva::test::TempFolder folder;
    QString hive = folder.Path() + "/config/Quorva/registry.reg";

    // Nothing here may reach the user's own hive; the binary's other tests get
    // their environment back afterwards.
    QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array for an unset variable and for an empty one; this flag lets
    // TearDown tell them apart.
    bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    void SetUp() override { qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.Path() + "/config")); }
    void TearDown() override {
        if (hadConfigHome) qputenv("XDG_CONFIG_HOME", savedConfigHome);
        else qunsetenv("XDG_CONFIG_HOME");
    }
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
    // Names that are not UTF-8 come through byte for byte, from either variable.
    qputenv("XDG_CONFIG_HOME", "/odd\xff/config");
    EXPECT_EQ(quorva::PathToBytes(quorva::DefaultHivePath()), "/odd\xff/config/Quorva/registry.reg");
    // TearDown restores only XDG_CONFIG_HOME, so HOME is put back by hand after the loop, whose
    // own home hides this one.
    const QByteArray home = qgetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    // Trailing slashes are dropped before the suffix is added, and a bare "/" must give
    // "/.config", not "//.config".
    for (const auto& [home, hive] : {std::pair<QByteArray, QByteArray>{"/home/\xfe", "/home/\xfe/.config/Quorva/registry.reg"},
                                     {"/home/\xfe//", "/home/\xfe/.config/Quorva/registry.reg"},
                                     {"/", "/.config/Quorva/registry.reg"}}) {
        qputenv("HOME", home);
        EXPECT_EQ(quorva::PathToBytes(quorva::DefaultHivePath()), hive) << home.toStdString();
    }
    qputenv("HOME", home);
    // Points XDG_CONFIG_HOME into the temporary folder again, as it was unset above.
    SetUp();
}

TEST_F(RegistryFileTest, ReadOnlyOpenFailsWithoutTouchingAnything) {
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(QFileInfo::exists(folder.Path() + "/config"));

    WriteHive("not a hive");
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    // This hive parses but lacks the key, which must fail just as the unparsable one did.
    WriteHive(kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n");
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    EXPECT_EQ(ReadBytes(hive), kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n");
    // With no key open, the question is answered with false, not an exception.
    EXPECT_FALSE(registry.ValueExists("Ver"));
}

TEST_F(RegistryFileTest, ReadsOnlyDwordsOfAtMostFourBytes) {
    // Wide has the dword type but five bytes, and BigEndian has four bytes but another type, so
    // type and size are each tested alone.
    WriteHive(kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva]\n"
                      "\"Dword\"=dword:00000100\n\"Short\"=hex(4):ff\n\"Text\"=\"1\"\n"
                      "\"Bin\"=hex:01,00,00,00\n\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
                      "\"Wide\"=hex(4):01,00,00,00,00\n\"BigEndian\"=hex(5):00,00,00,01\n");
    TRegistry registry(hive, kRoot);
    // Key and value names are matched without regard to case.
    ASSERT_TRUE(registry.OpenKeyReadOnly("software\\quorva"));
    EXPECT_TRUE(registry.ValueExists("DWORD"));
    EXPECT_FALSE(registry.ValueExists("Nope"));
    // The digits after dword: are hexadecimal, so 00000100 is 256.
    EXPECT_EQ(registry.ReadInteger("dword"), 256);
    EXPECT_EQ(registry.ReadInteger("Short"), 255);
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
    // Values stand in the order they were written, not sorted: Ver comes before MD5.
    EXPECT_EQ(ReadBytes(hive), HiveBytes("Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva]\r\n"
                                     "\"Ver\"=dword:00000001\r\n\"MD5\"=dword:00000000\r\n\r\n"));
    EXPECT_EQ(QDir(folder.Path() + "/config/Quorva").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"registry.reg"});  // no temporary file left behind
}

TEST_F(RegistryFileTest, WriteKeepsOtherKeysValuesTypesAndSpelling) {
    WriteHive(HiveBytes(kExport));
    TRegistry registry(hive, kRoot);
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    // Finds the value spelled "Ver" and must keep that spelling; Size is new and goes in after
    // Empty.
    registry.WriteInteger("VER", 0);
    registry.WriteInteger("Size", 1);
    QString expected = kExport;
    expected.replace("\"Ver\"=dword:00000001", "\"Ver\"=dword:00000000");
    expected.replace("\"Empty\"=hex(0):\r\n", "\"Empty\"=hex(0):\r\n\"Size\"=dword:00000001\r\n");
    // The key is still open here, so WriteInteger itself must have brought the file up to date.
    EXPECT_EQ(ReadBytes(hive), HiveBytes(expected));
}

TEST_F(RegistryFileTest, OpenWithoutCreationNeedsTheKey) {
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKey(kKey, false));
    EXPECT_FALSE(QFileInfo::exists(hive));
}

TEST_F(RegistryFileTest, UnparsableHiveIsReplacedOnlyByAWrite) {
    WriteHive("\x01\x02 not a hive");
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    EXPECT_EQ(ReadBytes(hive), "\x01\x02 not a hive");
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteInteger("Ver", 1);
    auto parsed = RegistryHive::Parse(ReadBytes(hive));
    ASSERT_TRUE(parsed);
    EXPECT_NE(parsed->FindKey(kRoot + "\\" + kKey)->FindValue("Ver"), nullptr);
}

TEST_F(RegistryFileTest, FolderThatCannotBeMadeMeansNoKey) {
    // A plain file in the folder's place stops its creation even for root, which a permission bit
    // would not.
    folder.Write("config/Quorva", "a file where the folder belongs");
    TRegistry registry(hive, kRoot);
    EXPECT_FALSE(registry.OpenKey(kKey, true));
    EXPECT_THROW(registry.WriteInteger("Ver", 1), RegistryError);
}

TEST_F(RegistryFileTest, WriteThroughALinkKeepsTheLink) {
    const QString real = folder.Write("elsewhere/hive.reg", HiveBytes(kExport));
    // The link needs its parent folder, which nothing has made yet in this test.
    QDir().mkpath(folder.Path() + "/config/Quorva");
    ASSERT_TRUE(QFile::link(real, hive));
    TRegistry registry(hive, kRoot);
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteInteger("Ver", 0);
    // Renaming a new file over the hive path would leave a regular file here and the link's target
    // unchanged.
    EXPECT_TRUE(QFileInfo(hive).isSymLink());
    EXPECT_NE(ReadBytes(real), HiveBytes(kExport));
}

}  // namespace
