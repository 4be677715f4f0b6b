#include "window/open_dialog.h"

#include "platform/posix_io.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include <sys/stat.h>

namespace quorva {
namespace {

// Qt enables Open only for names it finds; the button stays usable as long as
// the name field holds a name, whatever Qt decides after each change.
class OpenButtonGuard : public QObject {
public:
    OpenButtonGuard(QPushButton* button, QLineEdit* name) : QObject(button), button_(button), name_(name) {
        button->installEventFilter(this);
        connect(name, &QLineEdit::textChanged, this, &OpenButtonGuard::Apply);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::EnabledChange) Apply();
        return false;
    }

private:
    void Apply() {
        if (!button_->isEnabled() && !name_->text().trimmed().isEmpty()) button_->setEnabled(true);
    }

    QPushButton* button_;
    QLineEdit* name_;
};

bool IsMissing(const QString& path) {
    struct stat info {};
    return !StatPath(path, info);
}

bool IsFolder(const QString& path) {
    struct stat info {};
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

// The names in the name field, as Qt reads them: one name, or several each in
// double quotes. Empty where Qt would expand the text first ("~",
// "$VARIABLE"): that is left to Qt.
QStringList TypedNames(const QString& text) {
    QStringList names;
    if (!text.contains(u'"')) {
        names << text;
    } else {
        const QStringList tokens = text.split(u'"');
        for (qsizetype i = 1; i < tokens.size(); i += 2) names << tokens[i];
    }
    for (const QString& name : names)
        if (name.isEmpty() || name.startsWith(u'~') || name.startsWith(u'$')) return {};
    return names;
}

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

}  // namespace

OpenDialog::OpenDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    name_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr; open && name_)
        new OpenButtonGuard(open, name_);
}

// Qt's selection holds the typed names it found (its list may show another
// folder than the one the names are relative to); each typed name it did not
// find is taken as the path it names in the dialog's folder.
QStringList OpenDialog::Chosen() const {
    const QStringList selected = selectedFiles();
    const QStringList typed = name_ ? TypedNames(name_->text()) : QStringList();
    QStringList chosen;
    QStringList rest = selected;
    for (const QString& name : typed) {
        const auto found = std::find_if(rest.begin(), rest.end(), [&](const QString& path) {
            return path == name || FileNameOf(path) == name || path.endsWith(u'/' + name);
        });
        if (found != rest.end()) {
            chosen << *found;
            rest.erase(found);
        } else {
            chosen << (name.startsWith(u'/') ? name : directory().absolutePath() + u'/' + name);
        }
    }
    return chosen + rest;
}

// A folder among the names still opens that folder, and names Qt finds all
// are confirmed by Qt; with a name that names nothing the dialog is confirmed
// here, where Qt would refuse it.
void OpenDialog::accept() {
    chosen_ = Chosen();
    if (chosen_.isEmpty() || std::any_of(chosen_.cbegin(), chosen_.cend(), IsFolder) ||
        std::none_of(chosen_.cbegin(), chosen_.cend(), IsMissing)) {
        chosen_ = selectedFiles();
        return QFileDialog::accept();
    }
    QDialog::accept();
}

QStringList ChosenFiles(const QFileDialog& dialog) {
    if (const auto* open = dynamic_cast<const OpenDialog*>(&dialog)) return open->ChosenFiles();
    return dialog.selectedFiles();
}

}  // namespace quorva
