#pragma once
// The window's command line: paths, and the two requests that print instead
// of opening the window.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace quorva {

// The text for `quorva --help` or `quorva --version`, when that is the only
// argument; nullopt otherwise. Every other argument is a path, so a file named
// --help is ./--help, and `quorva a --help` hashes a file named --help.
std::optional<QByteArray> InformationRequest(const QStringList& arguments);

}  // namespace quorva
