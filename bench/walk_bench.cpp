// The folder walk alone, without hashing: steps a second and how the reader
// threads change them, by hand:
//   <build>/bin/walk_bench list|manifest [--readers N] PATH...
// Prints the steps, the characters of their paths and the seconds taken;
// without --readers the walk starts as many as the cores and the storage
// allow.

#include "engine/folder_walk.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "manifest") != 0)) {
        std::fprintf(stderr, "usage: walk_bench list|manifest [--readers N] PATH...\n");
        return 2;
    }
    const quorva::WalkStyle style = std::strcmp(argv[1], "list") == 0 ? quorva::WalkStyle::List : quorva::WalkStyle::Manifest;
    std::optional<int> readers;
    int first = 2;
    if (std::strcmp(argv[2], "--readers") == 0 && argc > 4) {
        readers = std::atoi(argv[3]);
        first = 4;
    }
    QStringList paths;
    for (int i = first; i < argc; ++i) paths.append(QString::fromLocal8Bit(argv[i]));
    const auto start = std::chrono::steady_clock::now();
    quorva::PathWalk walk(paths, style, std::nullopt, {}, readers);
    long long steps = 0, characters = 0;
    while (std::optional<quorva::WalkStep> step = walk.Next()) {
        ++steps;
        characters += step->path.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld steps, %lld characters, %.3f s\n", steps, characters, seconds);
    return 0;
}
