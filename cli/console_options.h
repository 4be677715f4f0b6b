#pragma once
// The command line of quorva-cli.

#include "engine/hash_host.h"

#include <QString>
#include <QStringList>


struct TConsoleOptions {
    // Indexed by TOption; the window's seven lines unless --lines says otherwise.
    TOptionStates lines = WindowDefaultOptions();
    QStringList paths;
    bool help = false;
    QString error;  // set for a usage error
};

TConsoleOptions ParseConsoleOptions(int argc, const char* const* argv);

// Sets the chosen lines from a comma-separated list of the table's line names;
// false for an unknown or empty name.
bool ParseLineList(const QString& list, TOptionStates& lines, QString& error);

// The line names, comma-separated, in table order.
QString LineNameList();

// The --help text.
QString ConsoleUsage();
