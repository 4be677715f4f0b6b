#include "window/option_store.h"

QString GetOptionKey(const QString& componentName) {
    QString key = componentName;
    return key.replace(QStringLiteral("CB_"), QString(), Qt::CaseInsensitive);
}

QString IniPathFor(const QString& programPath) {
    const qsizetype slash = programPath.lastIndexOf(u'/');
    const qsizetype dot = programPath.lastIndexOf(u'.');
    if (dot > slash) return programPath.left(dot) + QStringLiteral(".ini");
    return programPath + QStringLiteral(".ini");
}

void LoadSaveOptions(int, QList<TOptionBoxState>&, const QString&) {
    // The stores come with the option persistence work.
}

QString OptionsSignatureOf(const QList<TOptionBoxState>& boxes) {
    QString signature;
    for (const TOptionBoxState& box : boxes) signature += box.checked ? u'1' : u'0';
    return signature;
}
