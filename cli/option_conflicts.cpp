#include "cli/option_conflicts.h"

#include "cli/console_option_table.h"
#include "cli/list_algorithm.h"
#include "cli/sums_line.h"

namespace quorva {

bool LengthMayBeChosen(const ConsoleOptions& options) {
    // -l goes with the digest of any length (b2sum's BLAKE2b); --check
    // without -a takes every line as that one.
    return LengthRowFor(options.mode == ConsoleMode::Sums ? std::optional(options.sumsKind) : options.check.algorithm)
        .has_value();
}

QString ConflictError(const ConsoleOptions& options, const QList<GivenOption>& given) {
    if (options.mode != ConsoleMode::Blocks)
        for (const GivenOption& option : given)
            if (option.modes == kInBlocks)
                return QStringLiteral("%1 goes with neither --sums, --check nor --update").arg(option.spelling);
    const unsigned mode = ModeBit(options.mode);
    for (const GivenOption& option : given)
        if ((option.modes & mode) == 0)
            return QStringLiteral("%1 only goes with %2").arg(option.spelling, OneOf(ModeNames(option.modes)));
    if (!LengthMayBeChosen(options))
        for (const GivenOption& option : given)
            if (option.spelling == u"-l" || option.spelling == u"--length")
                return QStringLiteral("%1 only goes with %2").arg(option.spelling, LengthRowNames());
    if (options.base64 && options.mode == ConsoleMode::Sums && StyleFor(options.sumsKind, options.tag) == SumsStyle::Sfv)
        return QStringLiteral("--base64 does not go with SFV lines (add --tag)");
    // A detached signature is of one list (with --tree there is one).
    if (!options.signature.isEmpty() && !options.tree && (options.paths.size() > 1 || !options.files0From.isEmpty()))
        return QStringLiteral("--signature goes with one list");
    // As du: names come either from the command line or from the file. With
    // --check --tree the one operand is the list, the names are the tree's.
    const qsizetype operandsBesideNames = options.mode == ConsoleMode::Check && options.tree ? 1 : 0;
    if (!options.files0From.isEmpty() && options.paths.size() > operandsBesideNames)
        return QStringLiteral("extra operand '%1'\nfile operands cannot be combined with --files0-from")
            .arg(options.paths.at(operandsBesideNames));
    // --check and --sums without a FILE or PATH read standard input, as
    // coreutils' checkers do; --update walks the current folder.
    if (options.help || options.version || !options.paths.isEmpty() || !options.files0From.isEmpty() ||
        options.mode != ConsoleMode::Blocks)
        return {};
    return QStringLiteral("no PATH given");
}

}  // namespace quorva
