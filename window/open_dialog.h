#pragma once
// Browse's dialog: several files may be picked, and a name typed that names
// nothing is taken as it is, so that the run reports it (open failure with the
// system's reason) as it reports a missing path given on the command line.
// Qt's dialog for existing files would refuse such a name with a message box
// and keep its Open button disabled while the name field holds it.

#include <QFileDialog>

class QLineEdit;

namespace quorva {

class OpenDialog : public QFileDialog {
public:
    explicit OpenDialog(QWidget* parent = nullptr);

    // What the last confirmation chose: Qt's selected files, with the typed
    // names that name nothing in their places among them.
    QStringList ChosenFiles() const { return chosen_; }

    void accept() override;

private:
    QStringList Chosen() const;

    QLineEdit* name_ = nullptr;  // Qt's name field
    QStringList chosen_;
};

// The files a confirmed dialog chose: ChosenFiles() of an OpenDialog, else
// Qt's selected files.
QStringList ChosenFiles(const QFileDialog& dialog);

}  // namespace quorva
