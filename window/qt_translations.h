#pragma once
// Qt's own texts (file dialogs, message box buttons, the edit field's menu) in
// Simplified Chinese, like every other text of the window, whatever the locale.

class QCoreApplication;

namespace quorva {

// Loads Qt's Simplified Chinese catalogue into the application and makes
// Chinese the default locale (dates and file types in the file dialogs);
// false when the catalogue is not installed (Qt's texts then stay English).
bool InstallChineseQtTranslations(QCoreApplication& application);

}  // namespace quorva
