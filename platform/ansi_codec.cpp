#include "platform/ansi_codec.h"

#include <QSysInfo>

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace quorva {
namespace {

constexpr const char* kTargetCode = "CP936";
constexpr const char* kSourceCode =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

class TIconv {
public:
    TIconv() : handle_(iconv_open(kTargetCode, kSourceCode)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert UTF-16 to CP936");
    }
    ~TIconv() { iconv_close(handle_); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    iconv_t Handle() const { return handle_; }

private:
    iconv_t handle_;
};

// How many UTF-16 units make up the character at text[at]: two for a complete
// surrogate pair, else one (an unpaired surrogate counts as one character).
qsizetype CharacterUnits(QStringView text, qsizetype at) {
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()
               ? 2 : 1;
}

}  // namespace

QByteArray ToAnsiCodePage(QStringView text) {
    TIconv converter;
    // A GBK character takes at most two bytes per UTF-16 unit, so one buffer of
    // twice the input's units always suffices and iconv never reports E2BIG.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = size_t(text.size()) * sizeof(QChar);
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("iconv failed while converting to CP936");
        // EILSEQ: a character the code page lacks or a lone low surrogate;
        // EINVAL: a high surrogate without its partner at the end.
        const qsizetype at = text.size() - qsizetype(inLeft / sizeof(QChar));
        const size_t skip = size_t(CharacterUnits(text, at)) * sizeof(QChar);
        in += skip;
        inLeft -= skip;
        *outPtr++ = '?';
        --outLeft;
    }
    out.truncate(outPtr - out.data());
    return out;
}

}  // namespace quorva
