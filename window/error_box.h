#pragma once
// The application's standard error box: for an error that escapes a UI
// handler, and for one that ended a run.

#include <exception>

class QWidget;

namespace quorva {

// Shows the error's text (what() of a std::exception, else a fixed text) in a
// modal critical box over parent, titled with the application's name.
void ShowErrorBox(QWidget* parent, const std::exception_ptr& error);

}  // namespace quorva
