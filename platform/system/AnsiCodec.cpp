#include "platform/system/AnsiCodec.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace platform {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between Windows-1251 and UTF-8");
    }
    ~Converter() { iconv_close(cd_); }

    // Converts the whole input; an unconvertible input sequence is replaced by `replacement` and
    // skipped (one UTF-8 sequence or one byte).
    QByteArray run(const QByteArray& in, char replacement, bool utf8Input) {
        QByteArray out;
        out.reserve(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = in.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: replace one character and go on.
            out.append(replacement);
            size_t skip = 1;
            if (utf8Input) {
                const unsigned char c = static_cast<unsigned char>(*src);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
            skip = std::min(skip, srcLeft);
            src += skip;
            srcLeft -= skip;
        }
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

QByteArray toAnsi(const QString& text) {
    thread_local Converter c("WINDOWS-1251", "UTF-8");
    return c.run(text.toUtf8(), '?', true);
}

QString fromAnsi(const QByteArray& bytes) {
    thread_local Converter c("UTF-8", "WINDOWS-1251");
    // 0x98 is the one byte Windows-1251 leaves unassigned.
    return QString::fromUtf8(c.run(bytes, '?', false));
}

} // namespace platform
