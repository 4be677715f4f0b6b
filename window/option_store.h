#pragma once
// Keeping the option boxes' states between starts: an INI file beside the
// program when one exists, else the per-user registry hive.

#include <QList>
#include <QString>

namespace quorva {

struct OptionBoxState {
    QString name;  // the component name, such as "CB_MD5"
    bool checked = true;
};

// The name with every "CB_" removed, found without regard to case.
QString GetOptionKey(const QString& componentName);

// The full path of the program's own file.
QString ProgramFilePath();

// The program's own path with its extension replaced by ".ini".
QString IniPathFor(const QString& programPath);

// mode 0 loads the stored states into boxes, 1 saves boxes to the store.
// Discards every error; an error stops the operation at the box where it occurs.
void LoadSaveOptions(int mode, QList<OptionBoxState>& boxes, const QString& programPath);

// One "1" or "0" per box, in the order given.
QString OptionsSignatureOf(const QList<OptionBoxState>& boxes);

}  // namespace quorva
