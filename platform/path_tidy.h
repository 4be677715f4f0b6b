#pragma once
// The one way a path is tidied, for the text of a path (QString) and for its
// bytes (QByteArray) alike: a walk joins a folder's entries to the folder
// less its trailing slashes, and a list's name and a walk's name of one file
// meet once both are tidied whole.

#include <QtGlobal>

namespace quorva {

enum class PathTidy {
    // Trailing slashes dropped, but the root's own: "rel//" is "rel", "//" is "/".
    TrailingSlashes,
    // Every part joined with one slash, empty and "." parts left out (".."
    // stays: a link may stand before it); a leading slash kept; nothing left
    // is ".". A path with nothing to tidy is given back as it is, shared.
    Parts,
};

template <typename Text>
Text TidyPath(const Text& path, PathTidy rule) {
    using Char = typename Text::value_type;
    const Char slash(u'/'), dot(u'.');
    if (rule == PathTidy::TrailingSlashes) {
        qsizetype end = path.size();
        while (end > 1 && path.at(end - 1) == slash) --end;
        return end == path.size() ? path : path.left(end);
    }
    const auto isDropped = [&](qsizetype start, qsizetype end) {
        return end == start || (end == start + 1 && path.at(start) == dot);
    };
    // One pass to see whether anything is to be tidied: most names are tidy.
    bool tidy = !path.isEmpty();
    for (qsizetype start = path.startsWith(slash) ? 1 : 0; tidy && start <= path.size();) {
        qsizetype end = path.indexOf(slash, start);
        if (end < 0) end = path.size();
        if (isDropped(start, end) && !(start == path.size() && start == 1)) tidy = false;  // "/" is tidy
        start = end + 1;
    }
    if (tidy) return path;
    const bool absolute = path.startsWith(slash);
    Text tidied;
    tidied.reserve(path.size());
    for (qsizetype start = 0; start <= path.size();) {
        qsizetype end = path.indexOf(slash, start);
        if (end < 0) end = path.size();
        if (!isDropped(start, end)) {
            if (absolute || !tidied.isEmpty()) tidied += slash;
            tidied += path.mid(start, end - start);
        }
        start = end + 1;
    }
    if (tidied.isEmpty()) tidied += absolute ? slash : dot;
    return tidied;
}

}  // namespace quorva
