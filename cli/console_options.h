#pragma once
// The command line of quorva-cli.

#include "engine/hash_host.h"

#include <QString>
#include <QStringList>

#include <array>

struct TConsoleOptions {
    // Indexed by TOption; all seven chosen unless --lines says otherwise.
    std::array<bool, 7> lines{true, true, true, true, true, true, true};
    QStringList paths;
    bool help = false;
    QString error;  // set for a usage error
};

TConsoleOptions ParseConsoleOptions(int argc, const char* const* argv);

// Sets the chosen lines from a comma-separated subset of
// path,size,ver,time,md5,sha1,crc32; false for an unknown or empty name.
bool ParseLineList(const QString& list, std::array<bool, 7>& lines, QString& error);

extern const char* const kConsoleUsage;
