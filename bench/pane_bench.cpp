// Appends report blocks to the results pane the way a run does (a worker
// thread handing each block over with a blocking queued call) and measures the
// append cost, the longest stall of the event loop, Copy, Save and the peak
// memory. "--widget plain" measures a well-configured QPlainTextEdit instead,
// the widget the pane replaced.
//
//   pane_bench [--widget pane|plain] [--blocks N] [--hidden]
#include "platform/ansi_codec.h"
#include "window/results_pane.h"
#include "window/results_save.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace quorva;

namespace {

// Seven lines, each ending in CRLF. arg() replaces all three %1 marks with the index, so no two
// blocks of a run are alike: index 5 gives group 5, netinst-5.iso and version 10.0.19041.5.
QString Block(int index) {
    return QStringLiteral(
               "文件名称：/home/user/下载/镜像/第%1组/debian-12.5.0-amd64-netinst-%1.iso\r\n"
               "文件大小：628 MB (658505728 字节)\r\n"
               "文件版本：10.0.19041.%1\r\n"
               "修改时间：2024年02月10日，18:42:07\r\n"
               "MD5     ：0B1F7E6B2C2C53E1B11E5AD1D36EF46B\r\n"
               "SHA1    ：5C7B3C09D4F4E5B3F7A43A0E2C7C1E1AB8E0F8D2\r\n"
               "CRC32   ：3A1B7C9D\r\n")
        .arg(index);
}

// The key includes its colon. For "VmRSS:" the rest of the line is trimmed and cut at the first
// space, so "VmRSS:   5120 kB" gives 5120. The result is -1 when the file cannot be opened or no
// line starts with the key.
long StatusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(strlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// The two widgets behind one face.
struct Target {
    // main owns the target through a pointer to this base, so deleting it needs a virtual
    // destructor to reach the widget.
    virtual ~Target() = default;
    virtual QAbstractScrollArea* Widget() = 0;
    virtual void Append(const QString& block) = 0;
    virtual QString Copy() = 0;
    // An empty result means success; otherwise it is the reason for the failure.
    virtual QString Save(const QString& path) = 0;
    virtual bool Find(const QString& text) = 0;
    virtual void DeleteFirstLine() = 0;
};

struct PaneTarget : Target {
    ResultsPane pane;
    QAbstractScrollArea* Widget() override { return &pane; }
    void Append(const QString& block) override { pane.AppendBlock(block); }
    QString Copy() override { return pane.CopyText(); }
    QString Save(const QString& path) override { return WriteResultsFile(path, pane.Text()); }
    bool Find(const QString& text) override { return pane.FindFromStart(text); }
    void DeleteFirstLine() override {
        // The selection ends one position past the row's length, to take the line break along with
        // the text.
        pane.SetSelection(0, pane.Text().RowLength(0) + 1);
        pane.DeleteSelection();
    }
};

struct PlainTarget : Target {
    QPlainTextEdit edit;
    PlainTarget() {
        edit.setReadOnly(true);
        // Otherwise the document would record every insertion for undo, and that would count in
        // both the time and the memory.
        edit.setUndoRedoEnabled(false);
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    QAbstractScrollArea* Widget() override { return &edit; }
    void Append(const QString& block) override {
        QString text = block;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QTextCursor cursor(edit.document());
        cursor.movePosition(QTextCursor::End);
        // A block already ends in a line break, so the extra one leaves a blank line between
        // blocks and an empty last paragraph. The next block then starts there and takes the same
        // branch: each adds eight paragraphs, and 100000 blocks make 800001. A break goes in front
        // only when the last paragraph holds text.
        cursor.insertText(edit.document()->lastBlock().text().isEmpty() ? text + u'\n' : u'\n' + text);
        edit.setTextCursor(cursor);
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    }
    QString Copy() override {
        QString text = edit.toPlainText().replace(u'\n', QStringLiteral("\r\n"));
        // The text gets a final CRLF if it lacks one; an empty text stays empty.
        if (!text.isEmpty() && !text.endsWith(u'\n')) text += QStringLiteral("\r\n");
        return text;
    }
    QString Save(const QString& path) override {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return file.errorString();
        file.write(quorva::ToGb18030(edit.toPlainText().replace(u'\n', QStringLiteral("\r\n"))));
        return QString();
    }
    bool Find(const QString& text) override {
        // The search starts at the cursor, which Append leaves at the end of the text.
        edit.moveCursor(QTextCursor::Start);
        return edit.find(text);
    }
    void DeleteFirstLine() override {
        QTextCursor cursor(edit.document());
        // From position 0 to the start of the next paragraph, so the first line goes together with
        // its break.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        edit.setReadOnly(false);
        cursor.removeSelectedText();
        edit.setReadOnly(true);
    }
};

// uiMs is the sum over all appends, the other two are the longest single values. All are written
// on the UI thread while the event loop runs, so they need no lock.
struct Figures {
    double uiMs = 0, maxAppendMs = 0, maxStallMs = 0;
};

// A worker hands over every block and waits, as the run does; a timer on the
// UI thread notes the longest gap between its ticks.
Figures AppendAll(QApplication& app, Target& target, int blocks) {
    Figures figures;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // An append that holds the loop delays the next tick, so the gap shows it. With the period
        // taken off at the end, a longest gap of 23 ms is reported as 18.
        figures.maxStallMs = std::max(figures.maxStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    ticker.start(5);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < blocks; ++i) {
            const QString block = Block(i);
            // Runs on the widget's thread while the worker blocks. The wait also keeps block
            // alive: it is captured by reference and ends with this pass of the loop.
            QMetaObject::invokeMethod(target.Widget(), [&] {
                QElapsedTimer timer;
                timer.start();
                target.Append(block);
                const double ms = timer.nsecsElapsed() / 1e6;
                figures.uiMs += ms;
                figures.maxAppendMs = std::max(figures.maxAppendMs, ms);
            }, Qt::BlockingQueuedConnection);
        }
    }));
    // The application object lives on the UI thread, so the quit is queued there. Even a worker
    // that ends before exec() starts, as with 0 blocks, still ends the loop.
    QObject::connect(worker.get(), &QThread::finished, &app, &QApplication::quit);
    worker->start();
    app.exec();
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be destroyed while it runs.
    worker->wait();
    // The ticks' own 5 ms period is not a stall.
    figures.maxStallMs = std::max(0.0, figures.maxStallMs - 5);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform when constructed. A value set by
    // the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool plain = args.contains(QStringLiteral("plain"));
    const qsizetype countAt = args.indexOf(QStringLiteral("--blocks"));
    const int blocks = countAt >= 0 && countAt + 1 < args.size() ? args[countAt + 1].toInt() : 100000;

    // Made after the application, since widgets need one, and so also destroyed before it.
    std::unique_ptr<Target> target;
    if (plain) target = std::make_unique<PlainTarget>();
    else target = std::make_unique<PaneTarget>();
    // The same size for both widgets, so that their painting covers equal areas.
    target->Widget()->resize(479, 185);
    // --hidden leaves painting out, to tell its share of the hand-off time.
    if (!args.contains(QStringLiteral("--hidden"))) target->Widget()->show();
    // Showing and first painting are done here, ahead of the memory baseline and the clock.
    app.processEvents();
    const long startKiB = StatusKiB("VmRSS:");

    QElapsedTimer wall;
    wall.start();
    const Figures figures = AppendAll(app, *target, blocks);
    // Wall time also holds making the blocks, the thread hand-overs and any painting in between;
    // uiMs holds the Append calls alone.
    const double wallMs = wall.nsecsElapsed() / 1e6;
    std::printf("%s, %d blocks: appends %.0f ms wall, %.3f ms UI time per append (longest %.2f ms), "
                "longest event-loop stall %.1f ms\n",
                plain ? "QPlainTextEdit" : "ResultsPane", blocks, wallMs, figures.uiMs / blocks,
                figures.maxAppendMs, figures.maxStallMs);

    // Painting a full view at the top, the middle and the end of the text.
    QAbstractScrollArea* area = target->Widget();
    QScrollBar* vertical = area->verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    constexpr int kRepaints = 30;
    for (int i = 0; i < kRepaints; ++i) {
        // i % 3 gives 0, 1 and 2: with a maximum of 900 the bar goes to 0, 450 and 900, ten times
        // each.
        vertical->setValue(vertical->maximum() * (i % 3) / 2);
        area->viewport()->grab();  // paints the view into a pixmap
    }
    std::printf("Painting a full view: %.2f ms\n", timer.nsecsElapsed() / 1e6 / kRepaints);

    timer.restart();
    const QString copied = target->Copy();
    // Counted in the Copy time, together with building the text.
    QGuiApplication::clipboard()->setText(copied);
    std::printf("Copy: %.0f ms for %lld characters\n", timer.nsecsElapsed() / 1e6, (long long)copied.size());

    // The process number keeps runs at the same time from writing to one file.
    const QString path = QStringLiteral("/tmp/pane_bench_%1.txt").arg(QCoreApplication::applicationPid());
    timer.restart();
    const QString failure = target->Save(path);
    std::printf("Save: %.0f ms for %lld bytes%s\n", timer.nsecsElapsed() / 1e6,
                (long long)QFile(path).size(), failure.isEmpty() ? "" : " (failed)");
    QFile::remove(path);

    timer.restart();
    // No block contains this text, so the search has to go through to the end.
    const bool found = target->Find(QStringLiteral("no such digest"));
    std::printf("Find over the whole text: %.0f ms%s\n", timer.nsecsElapsed() / 1e6, found ? " (found?)" : "");
    timer.restart();
    target->DeleteFirstLine();
    std::printf("Delete of the first line: %.1f ms\n", timer.nsecsElapsed() / 1e6);

    // VmHWM is the peak of the whole process, so it includes the texts built for Copy and Save;
    // the copied text is also still held in the current figure.
    std::printf("Memory: %ld KiB at start, %ld KiB now, peak %ld KiB\n", startKiB,
                StatusKiB("VmRSS:"), StatusKiB("VmHWM:"));
    return 0;
}
