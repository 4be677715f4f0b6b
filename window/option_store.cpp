#include "window/option_store.h"

#include "platform/posix_io.h"
#include "platform/profile_file.h"
#include "platform/registry_store.h"

#include <QCoreApplication>

#include <sys/stat.h>

namespace quorva {

namespace {

const QString kSection = QStringLiteral("Setting");
const QString kRootKey = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kKey = QStringLiteral("SOFTWARE\\Quorva");

// An error thrown at one box leaves that box and those after it as they were;
// the guard in LoadSaveOptions catches it.
void LoadFromIni(const QString& iniPath, QList<OptionBoxState>& boxes) {
    const quorva::ProfileFile ini(iniPath);
    for (OptionBoxState& box : boxes) box.checked = ini.ReadBool(kSection, GetOptionKey(box.name), true);
}

void SaveToIni(const QString& iniPath, const QList<OptionBoxState>& boxes) {
    quorva::ProfileFile ini(iniPath);
    for (const OptionBoxState& box : boxes) ini.WriteBool(kSection, GetOptionKey(box.name), box.checked);
}

void LoadFromRegistry(QList<OptionBoxState>& boxes) {
    quorva::TRegistry registry(quorva::DefaultHivePath(), kRootKey);
    if (!registry.OpenKeyReadOnly(kKey)) return;  // no key: nothing to load, not an error
    for (OptionBoxState& box : boxes) {
        const QString key = GetOptionKey(box.name);
        // Only the lowest eight bits count, so 256 reads as unchecked.
        if (registry.ValueExists(key)) box.checked = (registry.ReadInteger(key) & 0xFF) != 0;
    }
}

void SaveToRegistry(const QList<OptionBoxState>& boxes) {
    quorva::TRegistry registry(quorva::DefaultHivePath(), kRootKey);
    if (!registry.OpenKey(kKey, true)) return;
    for (const OptionBoxState& box : boxes) registry.WriteInteger(GetOptionKey(box.name), box.checked ? 1 : 0);
}

}  // namespace

QString GetOptionKey(const QString& componentName) {
    QString key = componentName;
    return key.replace(QStringLiteral("CB_"), QString(), Qt::CaseInsensitive);
}

QString ProgramFilePath() {
    // The kernel's own record of the file, read through the program's path
    // rule, so that a program kept in a folder whose name is not UTF-8 still
    // finds the INI file beside it.
    if (const std::optional<QString> path = quorva::ReadLink(QStringLiteral("/proc/self/exe"))) return *path;
    return QCoreApplication::applicationFilePath();
}

QString IniPathFor(const QString& programPath) {
    const qsizetype slash = programPath.lastIndexOf(u'/');
    const qsizetype dot = programPath.lastIndexOf(u'.');
    if (dot > slash) return programPath.left(dot) + QStringLiteral(".ini");
    return programPath + QStringLiteral(".ini");
}

void LoadSaveOptions(int mode, QList<OptionBoxState>& boxes, const QString& programPath) {
    try {
        // The store is chosen afresh each time: the INI file may come or go
        // while the program runs.
        const QString iniPath = IniPathFor(programPath);
        struct stat info {};
        const bool useIni = quorva::StatPath(iniPath, info) && S_ISREG(info.st_mode);
        if (mode == 0) {
            if (useIni) LoadFromIni(iniPath, boxes);
            else LoadFromRegistry(boxes);
        } else if (mode == 1) {
            if (useIni) SaveToIni(iniPath, boxes);
            else SaveToRegistry(boxes);
        }
    } catch (...) {
        // Options are a convenience: a store that cannot be read or written
        // leaves the boxes or the store as far as they got, and says nothing.
    }
}

QString OptionsSignatureOf(const QList<OptionBoxState>& boxes) {
    QString signature;
    for (const OptionBoxState& box : boxes) signature += box.checked ? u'1' : u'0';
    return signature;
}

}  // namespace quorva
