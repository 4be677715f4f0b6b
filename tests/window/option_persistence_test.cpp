// The option boxes kept across real starts of the window. Each start is a copy
// of this binary in a temporary folder (so quorva.ini beside it is the test's
// own) with XDG_CONFIG_HOME in that folder (so the user's settings are never
// touched). A start run as "--form CB_A,CB_B" creates the main window, prints
// the boxes as loaded, clicks the named boxes in turn and closes the window.
#include "window/form_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;

namespace {

int RunForm(int argc, char* argv[]) {
    const QStringList clicks = argc > 2 ? QString::fromUtf8(argv[2]).split(u',', Qt::SkipEmptyParts) : QStringList();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    TFormMain form;
    form.show();
    QString loaded;
    for (const QCheckBox* box : form.OptionBoxes()) loaded += box->isChecked() ? u'1' : u'0';
    std::printf("%s\n", qPrintable(loaded));
    for (const QString& name : clicks) {
        QCheckBox* box = form.findChild<QCheckBox*>(name);
        if (box == nullptr) return 2;
        box->click();
    }
    return form.close() ? 0 : 3;
}

}  // namespace

class OptionPersistenceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString root_;
    QString program_;

    // One start of the window; gives the boxes as it loaded them.
    QString Start(const QString& clicks = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", root_ + "/config");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        process.setProcessEnvironment(environment);
        process.start(program_, {"--form", clicks});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return QStringLiteral("<failed: %1>").arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    }
    QString Ini() const { return root_ + "/bin/quorva.ini"; }
    QString Hive() const { return root_ + "/config/Quorva/registry.reg"; }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        root_ = dir_.path() + u'/' + QTest::currentTestFunction();
        QVERIFY(QDir().mkpath(root_ + "/bin"));
        program_ = root_ + "/bin/quorva";
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program_));
    }

    // Qt's file dialogs keep their own QtProject.conf in the same folder, so
    // "nothing written" looks at the program's own Quorva folder.
    void firstStartWithoutChangesWritesNothing() {
        QCOMPARE(Start(), QStringLiteral("1111111"));
        QVERIFY(!QFileInfo::exists(root_ + "/config/Quorva"));
        QVERIFY(!QFileInfo::exists(Ini()));
    }

    void boxChangedAndChangedBackWritesNothing() {
        QCOMPARE(Start("CB_MD5,CB_MD5"), QStringLiteral("1111111"));
        QVERIFY(!QFileInfo::exists(root_ + "/config/Quorva"));
    }

    void changesReachTheNextStartThroughTheHive() {
        QCOMPARE(Start("CB_MD5,CB_Size"), QStringLiteral("1111111"));
        QVERIFY(QFileInfo(Hive()).isFile());
        QCOMPARE(Start("CB_Size"), QStringLiteral("1101110"));
        QCOMPARE(Start(), QStringLiteral("1101111"));
        QVERIFY(!QFileInfo::exists(Ini()));
    }

    void changesReachTheNextStartThroughTheIniBesideTheProgram() {
        QFile ini(Ini());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        QCOMPARE(Start("CB_MD5"), QStringLiteral("1111111"));
        QCOMPARE(Read(Ini()), QByteArray("[Setting]\nVer=1\nTime=1\nMD5=0\nSHA1=1\nCRC32=1\nPath=1\nSize=1\n"));
        QCOMPARE(Start(), QStringLiteral("1101111"));
        QVERIFY(!QFileInfo::exists(root_ + "/config/Quorva"));
    }

    // The program kept in a folder whose name is not UTF-8 (started through a
    // link, as a launcher would) finds and writes the INI file beside it.
    void iniBesideAProgramInAFolderWhoseNameIsNotUtf8() {
        const QByteArray odd = QFile::encodeName(root_) + "/odd\xff";
        QCOMPARE(::mkdir(odd.constData(), 0700), 0);
        QCOMPARE(::rename(QFile::encodeName(program_).constData(), (odd + "/quorva").constData()), 0);
        QCOMPARE(::close(::open((odd + "/quorva.ini").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
        QCOMPARE(::symlink((odd + "/quorva").constData(), QFile::encodeName(program_).constData()), 0);
        QCOMPARE(Start("CB_MD5"), QStringLiteral("1111111"));
        std::ifstream ini((odd + "/quorva.ini").toStdString(), std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(ini), {}};
        QCOMPARE(QByteArray::fromStdString(written),
                 QByteArray("[Setting]\nVer=1\nTime=1\nMD5=0\nSHA1=1\nCRC32=1\nPath=1\nSize=1\n"));
        QCOMPARE(Start(), QStringLiteral("1101111"));
        QVERIFY(!QFileInfo::exists(root_ + "/config/Quorva"));
        std::filesystem::remove_all(odd.toStdString());  // Qt's own clean-up cannot name it
    }
};

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--form") == 0) return RunForm(argc, argv);
    QCoreApplication application(argc, argv);
    OptionPersistenceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "option_persistence_test.moc"
