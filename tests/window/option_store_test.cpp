// The option boxes' stores as the window uses them: a program path in a
// temporary folder, so the INI beside it is the test's own, and XDG_CONFIG_HOME
// pointed into the same folder, so the user's real hive is never read or written.
#include "window/option_store.h"

#include "platform/path_codec.h"
#include "platform/registry_format.h"
#include "tests/support/hive_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;

namespace {

// Checks which store the seven option boxes are loaded from and saved to: the INI beside the
// program when it is a file, otherwise the registry hive under XDG_CONFIG_HOME. Before each test,
// init points the paths and the environment variable into a folder named after that test. The
// tests plant bytes in a store, go through LoadSaveOptions in mode 0 (load) or 1 (save), then
// compare the file bytes or a text of seven digits, one per box in the order below. Each call
// builds its own box list, so state passes from a save to a later load only through the store.
const QStringList kBoxNames = {"CB_Ver", "CB_Time", "CB_MD5", "CB_SHA1", "CB_CRC32", "CB_Path", "CB_Size"};
// Ends with the key line, so values appended to this text belong to the Quorva key until a blank
// line and another key follow.
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva]\r\n");

// The seven boxes in component order, checked as the form creates them, or
// as the "1"/"0" text states says.
QList<OptionBoxState> Boxes(const QString& states = QStringLiteral("1111111")) {
    // The text needs at least seven characters, because it is read by index; anything other than
    // "1" gives an unchecked box.
    QList<OptionBoxState> boxes;
    for (int i = 0; i < kBoxNames.size(); ++i) boxes.append({.name = kBoxNames[i], .checked = states[i] == u'1'});
    return boxes;
}

// A file's bytes read by its path bytes, apart from the program's path rule.
QByteArray ReadRaw(const QByteArray& path) {
    // The stream takes the path bytes as they are, so a name holding 0xFF is opened without being
    // decoded to a QString and encoded again.
    std::ifstream file(path.toStdString(), std::ios::binary);
    // The marker keeps a missing file apart from an empty one in a comparison.
    if (!file) return "<missing>";
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(file), {}));
}

// Builds one REG_DWORD line of a hive with eight hex digits padded with zeros: Dword("Ver", 256)
// gives "Ver"=dword:00000100 and CR LF.
QString Dword(const char* name, quint32 value) {
    return QStringLiteral("\"%1\"=dword:%2\r\n").arg(QLatin1String(name)).arg(value, 8, 16, QLatin1Char('0'));
}

}  // namespace

class OptionStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Only the path matters: no test here creates a file at program_, which just decides where the
    // INI is looked for.
    QString program_;
    QString ini_;
    QString hive_;

    // The starting states matter, since a load can leave boxes as they were. A test picks them so
    // that a kept box and a loaded one give different digits.
    QString Load(const QString& before = QStringLiteral("1111111")) {
        QList<OptionBoxState> boxes = Boxes(before);
        LoadSaveOptions(0, boxes, program_);
        return OptionsSignatureOf(boxes);
    }
    // Gives no result of its own; a test sees what a save did by reading the store or loading
    // again.
    void Save(const QString& states) {
        QList<OptionBoxState> boxes = Boxes(states);
        LoadSaveOptions(1, boxes, program_);
    }
    // Creates the parent folder first, as the hive's folder does not exist after init. A failed
    // check returns from this helper only, so the calling test is marked as failed but runs on.
    void WriteFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    // Runs before each data row too. The rows of one test function share its folder, so a test
    // with rows has to rewrite its store file each time, as WriteFile does by truncating.
    void init() {
        QVERIFY(dir_.isValid());
        // A fresh folder for every test: program, INI and hive.
        const QString root = dir_.path() + QStringLiteral("/%1").arg(QTest::currentTestFunction());
        QVERIFY(QDir().mkpath(root + "/bin"));
        program_ = root + "/bin/quorva";
        ini_ = root + "/bin/quorva.ini";
        hive_ = root + "/config/Quorva/registry.reg";
        // Has to be set before the first load or save of the test, or the hive of an earlier
        // test's folder would be used.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    }

    void optionKeys_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("box") << "CB_MD5" << "MD5";
        QTest::newRow("any case") << "cB_Ver" << "Ver";
        QTest::newRow("every occurrence") << "CB_xcb_Y" << "xY";
        // Removing "CB_" from the middle of "CCB_B_" joins the rest into a new "CB_", which stays
        // because the result is not scanned again.
        QTest::newRow("one left-to-right pass") << "CCB_B_" << "CB_";
        QTest::newRow("none") << "Plain" << "Plain";
    }
    void optionKeys() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(GetOptionKey(name), key);
    }

    void iniPath_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("ini");
        QTest::newRow("no extension") << "/opt/q/quorva" << "/opt/q/quorva.ini";
        QTest::newRow("extension") << "/opt/q/x.exe" << "/opt/q/x.ini";
        QTest::newRow("last dot only") << "/opt/q/x.tar.gz" << "/opt/q/x.tar.ini";
        // The dot counts only in the file name; cutting at the last dot of the whole path would
        // give /opt/q.ini.
        QTest::newRow("dot in a folder") << "/opt/q.d/quorva" << "/opt/q.d/quorva.ini";
    }
    void iniPath() {
        QFETCH(QString, program);
        QFETCH(QString, ini);
        QCOMPARE(IniPathFor(program), ini);
    }

    void noStoreLoadsAllCheckedAndCreatesNothing() {
        QCOMPARE(Load(), QStringLiteral("1111111"));
        QVERIFY(!QFileInfo::exists(ini_));
        // Looks for the hive's folder, not just the file, so a load that merely prepared the
        // folder would fail here.
        QVERIFY(!QFileInfo::exists(QFileInfo(hive_).path()));
    }

    // A box is unchecked only when its value reads as the whole number zero, in decimal or hex.
    // Text that is not a whole number, even "false" or "0.0", leaves it checked.
    void iniValues_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("checked");
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("0x0") << QByteArray("0x0") << false;
        QTest::newRow("blank then 0") << QByteArray("\" 0\"") << false;
        QTest::newRow("blank then 0 unquoted") << QByteArray(" 0") << false;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("$1F") << QByteArray("$1F") << true;
        QTest::newRow("false") << QByteArray("false") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("1.0") << QByteArray("1.0") << true;
        QTest::newRow("0.0") << QByteArray("0.0") << true;
        QTest::newRow("empty") << QByteArray("") << true;
        // This is 2 to the power 33, whose low 32 bits are all zero. Cutting it to 32 bits would
        // read 0 and uncheck the box; the hex row below guards the same edge with 2 to the power
        // 32.
        QTest::newRow("33 bits") << QByteArray("8589934592") << true;
        QTest::newRow("33 bits hex") << QByteArray("0x100000000") << true;
    }
    void iniValues() {
        QFETCH(QByteArray, value);
        QFETCH(bool, checked);
        // MD5 is the third digit, so "0x0" has to give 0101111. All boxes start unchecked, which
        // means the load itself must set every 1.
        WriteFile(ini_, "[Setting]\r\nVer=0\r\nMD5=" + value + "\r\n");
        // Ver proves the file was read; the others have no key and load checked.
        QCOMPARE(Load(QStringLiteral("0000000")), QStringLiteral("01%1").arg(checked ? '1' : '0') + "1111");
    }

    // Section and key names match in any letter case. A save changes the values on the existing
    // lines, keeping their spelling, blanks and place, and appends the absent keys in component
    // order.
    void iniCaseDiffersOnlyInLetterCase() {
        WriteFile(ini_, "[sETTING]\nmd5=0\nCRC32 = 0\n");
        QCOMPARE(Load(), QStringLiteral("1101011"));
        Save(QStringLiteral("1110001"));
        QCOMPARE(ReadFile(ini_), QByteArray("[sETTING]\nmd5=1\nCRC32 = 0\nVer=1\nTime=1\nSHA1=0\nPath=0\nSize=1\n"));
    }

    // An empty INI is still the chosen store: its presence decides, not its content.
    void emptyIniSaveWritesSevenKeysInComponentOrder() {
        WriteFile(ini_, "");
        QCOMPARE(Load(), QStringLiteral("1111111"));
        Save(QStringLiteral("1101111"));
        QCOMPARE(ReadFile(ini_), QByteArray("[Setting]\nVer=1\nTime=1\nMD5=0\nSHA1=1\nCRC32=1\nPath=1\nSize=1\n"));
        QVERIFY(!QFileInfo::exists(hive_));
        QCOMPARE(Load(), QStringLiteral("1101111"));
    }

    // Ver under [Other] must stay as it is while Ver under [Setting] goes from 1 to 0. The added
    // lines take the CR LF endings the file already uses.
    void iniKeepsOtherLinesAndCrLf() {
        const QByteArray other = "; kept\r\n[Other]\r\nVer=0\r\n\r\n";
        WriteFile(ini_, other + "[Setting]\r\nVer=1\r\n");
        Save(QStringLiteral("0111111"));
        QCOMPARE(ReadFile(ini_), other + "[Setting]\r\nVer=0\r\nTime=1\r\nMD5=1\r\nSHA1=1\r\nCRC32=1\r\nPath=1\r\nSize=1\r\n");
    }

    // A read-only INI still counts as the store, so the save is dropped and not diverted to the
    // hive.
    void readOnlyIniIsLeftUnwrittenAndNoHiveIsMade() {
        WriteFile(ini_, "[Setting]\nVer=1\n");
        QCOMPARE(::chmod(QFile::encodeName(ini_).constData(), 0444), 0);
        Save(QStringLiteral("0000000"));
        QCOMPARE(ReadFile(ini_), QByteArray("[Setting]\nVer=1\n"));
        QVERIFY(!QFileInfo::exists(hive_));
    }

    // A folder at the INI's path does not count as the store, so both the save and the load fall
    // through to the hive.
    void iniFolderIsNotAnIni() {
        QVERIFY(QDir().mkpath(ini_));
        Save(QStringLiteral("0111111"));
        QCOMPARE(Load(), QStringLiteral("0111111"));
        QVERIFY(QFileInfo(hive_).isFile());
    }

    void storeIsChosenAfreshForEachLoadAndSave() {
        // Present at start, deleted before close: the save goes to the hive.
        WriteFile(ini_, "[Setting]\nVer=0\n");
        QCOMPARE(Load(), QStringLiteral("0111111"));
        QVERIFY(QFile::remove(ini_));
        Save(QStringLiteral("0011111"));
        QVERIFY(!QFileInfo::exists(ini_));
        QCOMPARE(Load(), QStringLiteral("0011111"));

        // Created while the program runs: the save goes to the file and the hive stays.
        const QByteArray hiveBefore = ReadFile(hive_);
        WriteFile(ini_, "");
        Save(QStringLiteral("1110000"));
        QCOMPARE(ReadFile(hive_), hiveBefore);
        // The hive still holds 0011111, so these digits can only come from the INI.
        QCOMPARE(Load(), QStringLiteral("1110000"));
    }

    // Only the low eight bits count: 255 is 0xFF and checks the box, while 256 is 0x100, has a low
    // byte of zero and unchecks it.
    void registryDwordLowestByteDecides_data() {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<bool>("checked");
        QTest::newRow("0") << 0u << false;
        QTest::newRow("1") << 1u << true;
        QTest::newRow("2") << 2u << true;
        QTest::newRow("255") << 255u << true;
        QTest::newRow("256") << 256u << false;
        QTest::newRow("512") << 512u << false;
        QTest::newRow("0xFFFFFF00") << 0xFFFFFF00u << false;
    }
    void registryDwordLowestByteDecides() {
        QFETCH(quint32, value);
        QFETCH(bool, checked);
        // The value name is written "md5" so that the match in any letter case is covered as well.
        WriteFile(hive_, quorva::test::HiveBytes(kHeader + Dword("Ver", 0) + Dword("md5", value)));
        QCOMPARE(Load(QStringLiteral("1111111")), QStringLiteral("01%1").arg(checked ? '1' : '0') + "1111");
    }

    // Boxes are loaded in component order, and a value of the wrong type ends the load there. Ver
    // and Time are already cleared by then; the zeros stored for SHA1 and later are never applied.
    void registryTextValueStopsTheLoadAtItsBox() {
        const QByteArray hive = quorva::test::HiveBytes(kHeader + Dword("Ver", 0) + Dword("Time", 0) + "\"MD5\"=\"0\"\r\n" +
                                      Dword("SHA1", 0) + Dword("CRC32", 0) + Dword("Path", 0) +
                                      Dword("Size", 0) + "\r\n");
        WriteFile(hive_, hive);
        // Boxes from MD5 on keep whatever they had, checked or not.
        QCOMPARE(Load(QStringLiteral("1111111")), QStringLiteral("0011111"));
        QCOMPARE(Load(QStringLiteral("1100000")), QStringLiteral("0000000"));
        // Loading must not repair the hive; the text value stays until a save.
        QCOMPARE(ReadFile(hive_), hive);

        // A changed box is saved as seven REG_DWORDs; the bad value is replaced.
        Save(QStringLiteral("0010000"));
        QCOMPARE(Load(QStringLiteral("1111111")), QStringLiteral("0010000"));
        // Load shows only box states, so the hive is parsed to check the types. A count of seven
        // shows that the text value was replaced, not joined by a second MD5.
        auto parsed = quorva::RegistryHive::Parse(ReadFile(hive_));
        QVERIFY(parsed);
        const quorva::RegistryKey* key = parsed->FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva");
        QVERIFY(key);
        QCOMPARE(key->values.size(), 7);
        for (const quorva::RegistryValue& value : key->values) QCOMPARE(value.type, quint32(quorva::RegDword));
    }

    // Values the program does not know stay ahead of the seven new ones, and another key with
    // binary data comes through byte for byte.
    void registrySaveWritesSevenDwordsAndKeepsOtherKeys() {
        const QString other = QStringLiteral("[HKEY_CURRENT_USER\\Other]\r\n\"Bin\"=hex:01,02\r\n\r\n");
        WriteFile(hive_, quorva::test::HiveBytes(kHeader + "\"Note\"=\"kept\"\r\n\r\n" + other));
        Save(QStringLiteral("1010101"));
        QCOMPARE(ReadFile(hive_),
                 quorva::test::HiveBytes(kHeader + "\"Note\"=\"kept\"\r\n" + Dword("Ver", 1) + Dword("Time", 0) + Dword("MD5", 1) +
                       Dword("SHA1", 0) + Dword("CRC32", 1) + Dword("Path", 0) + Dword("Size", 1) + "\r\n" + other));
    }

    void unparsableHiveLoadsNothingAndIsReplacedOnlyBySave() {
        WriteFile(hive_, "Windows Registry Editor Version 5.00\n\"Ver\"=dword:0\n");
        // Time starts unchecked to tell "left alone" from "reset to checked", and Ver stays
        // checked although the file says 0.
        QCOMPARE(Load(QStringLiteral("1011111")), QStringLiteral("1011111"));
        QCOMPARE(ReadFile(hive_), QByteArray("Windows Registry Editor Version 5.00\n\"Ver\"=dword:0\n"));
        Save(QStringLiteral("1011111"));
        QCOMPARE(Load(), QStringLiteral("1011111"));
    }

    void hiveThatCannotBeWrittenLosesTheSaveQuietly() {
        // A plain file at the folder's path keeps the folder, and so the hive, from being created.
        WriteFile(QFileInfo(hive_).path(), "a file where the folder belongs");
        Save(QStringLiteral("0000000"));
        QCOMPARE(Load(), QStringLiteral("1111111"));
    }

    // Program, INI and hive in a folder whose name is not UTF-8: each store is
    // read and written at its own path, and nothing appears under a look-alike name.
    void storesInAFolderWhoseNameIsNotUtf8() {
        // The ".." leads from bin back to this test's own folder, which is listed at the end.
        const QByteArray base = QFile::encodeName(QFileInfo(program_).path()) + "/..";
        // The byte 0xFF never occurs in valid UTF-8, so the name cannot survive a plain decode and
        // encode.
        const QByteArray odd = base + "/odd\xff";
        for (const char* folder : {"", "/bin"}) QCOMPARE(::mkdir(odd + folder, 0700), 0);
        program_ = quorva::PathFromBytes(odd + "/bin/quorva");
        qputenv("XDG_CONFIG_HOME", odd + "/config");

        // There is no INI yet, so this goes to the hive; the INI created further down takes over
        // from the next save.
        Save(QStringLiteral("0101010"));
        QCOMPARE(Load(), QStringLiteral("0101010"));
        // FF FE is the byte order mark of UTF-16 little endian, in which the hive is saved.
        QVERIFY(ReadRaw(odd + "/config/Quorva/registry.reg").startsWith("\xFF\xFE"));

        QCOMPARE(::close(::open(odd + "/bin/quorva.ini", O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
        Save(QStringLiteral("1101111"));
        QCOMPARE(ReadRaw(odd + "/bin/quorva.ini"),
                 QByteArray("[Setting]\nVer=1\nTime=1\nMD5=0\nSHA1=1\nCRC32=1\nPath=1\nSize=1\n"));
        QCOMPARE(Load(), QStringLiteral("1101111"));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(base.toStdString()))
            names.push_back(entry.path().filename().string());
        // Directory entries come in no fixed order. A store written under a wrongly decoded name
        // would show up as a third entry beside "bin".
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (std::vector<std::string>{"bin", "odd\xff"}));
        // Qt's own clean-up cannot name the folder.
        std::filesystem::remove_all(odd.toStdString());
    }

    // With any work done, Ver=0 would clear the first box or a save would add the absent keys;
    // neither may happen.
    void unknownModeDoesNothing() {
        WriteFile(ini_, "[Setting]\nVer=0\n");
        QList<OptionBoxState> boxes = Boxes();
        LoadSaveOptions(2, boxes, program_);
        QCOMPARE(OptionsSignatureOf(boxes), QStringLiteral("1111111"));
        QCOMPARE(ReadFile(ini_), QByteArray("[Setting]\nVer=0\n"));
    }
};

// The stores need no window, so a QCoreApplication is enough and no display is required.
QTEST_GUILESS_MAIN(OptionStoreTest)
#include "option_store_test.moc"
