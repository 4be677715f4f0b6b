#include "platform/ansi_codec.h"

#include <QSysInfo>

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace quorva {
namespace {

constexpr const char* kTargetCode = "GB18030";
constexpr const char* kSourceCode =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

class Gb18030Iconv {
public:
    Gb18030Iconv() : handle_(iconv_open(kTargetCode, kSourceCode)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert UTF-16 to GB18030");
    }
    ~Gb18030Iconv() { iconv_close(handle_); }
    Gb18030Iconv(const Gb18030Iconv&) = delete;
    Gb18030Iconv& operator=(const Gb18030Iconv&) = delete;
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

QByteArray ToGb18030(QStringView text) {
    Gb18030Iconv converter;
    // A GB18030 character takes at most four bytes per UTF-16 unit (four for a
    // BMP character outside GBK, four for a surrogate pair), so one buffer of
    // four times the input's units always suffices and iconv never reports E2BIG.
    QByteArray out(text.size() * 4, Qt::Uninitialized);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = size_t(text.size()) * sizeof(QChar);
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("iconv failed while converting to GB18030");
        // EILSEQ: a lone low surrogate, or a lone high surrogate inside (or a
        // character missing from the C library's table, which is one "?" too);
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
