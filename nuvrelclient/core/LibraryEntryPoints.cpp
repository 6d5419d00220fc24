// The entry points of libnuvrelclient.so as an in-process automation server. Only the shared library
// compiles this file: the tests link the library's code without them.
#include "nuvrelclient/core/ObjectModel.h"

AUTOMATION_INPROC_SERVER(NvServerClasses())

// The exported index functions: UTF-8 and malloc'd texts around the work of IndexExports.cpp.
#include "nuvrelclient/core/IndexExports.h"

#include <cstdlib>
#include <cstring>

namespace {

void setError(int code, const QString& text, int* ErrCode, char** ErrText) {
    if (ErrCode)
        *ErrCode = code;
    if (ErrText && code != nvindex::ErrNone) {
        const QByteArray utf8 = text.toUtf8();
        if (char* copy = static_cast<char*>(std::malloc(utf8.size() + 1))) {
            std::memcpy(copy, utf8.constData(), utf8.size() + 1);
            *ErrText = copy;
        }
    }
}

} // namespace

void CreateNVRL(const char* DataLink, int* ErrCode, char** ErrText) {
    nvindex::EnsureApplication();
    QString text;
    const int code = nvindex::CreateNVRL(QString::fromUtf8(DataLink ? DataLink : ""), text);
    setError(code, text, ErrCode, ErrText);
}

void IndexateElement(const char* DataLink, const char* Element, int* ErrCode, char** ErrText) {
    nvindex::EnsureApplication();
    QString text;
    const int code = nvindex::IndexateElement(QString::fromUtf8(DataLink ? DataLink : ""),
                                              QString::fromUtf8(Element ? Element : ""), text);
    setError(code, text, ErrCode, ErrText);
}

void IndexateElementsList(const char* DataLink, const char* Elements, int* ErrCode, char** ErrText) {
    IndexateElement(DataLink, Elements, ErrCode, ErrText);
}
