// Prints the words quorva-cli's shell completions offer that come from the
// program's own tables, so that the completions cannot drift from them:
//   completion_words algorithms   the digests' names (--sums, -a)
//   completion_words lines        the block's line names (--lines)
// One line, the words separated by spaces.

#include "engine/digests.h"
#include "engine/option_table.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* what = argc == 2 ? argv[1] : "";
    const char* separator = "";
    if (std::strcmp(what, "algorithms") == 0) {
        for (const quorva::DigestRow& row : quorva::kDigestTable) {
            std::printf("%s%s", separator, row.name);
            separator = " ";
        }
    } else if (std::strcmp(what, "lines") == 0) {
        for (const OptionRow& row : kOptionTable) {
            std::printf("%s%s", separator, row.lineName);
            separator = " ";
        }
    } else {
        std::fprintf(stderr, "usage: completion_words algorithms|lines\n");
        return 2;
    }
    std::printf("\n");
    return 0;
}
