/*
 * Rethrows a stored exception to learn its type, then shows its message modally.
 */
#include "window/error_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

namespace quorva {

void ShowErrorBox(QWidget* parent, const std::exception_ptr& error) {
    QString text = QStringLiteral("未知错误。");
    try {
        // Needs a non-null error; rethrowing a null exception_ptr is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        text = QString::fromLocal8Bit(known.what());
    } catch (...) {
    }
    QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), text);
}

}  // namespace quorva
