// A stand-in About plug-in: writes the arguments it is called with, one per line, into the file that
// VD_ABOUT_RECORD names: the instance and the owner as hexadecimal addresses, the language number, the
// name and the credits (UTF-8, line feeds kept).
#include "Client/ui/AboutBoxAbi.h"

#include <QFile>
#include <QString>

#ifndef ABOUT_WITHOUT_EXPORT
extern "C" __attribute__((visibility("default"))) void exRunAboutDlg(void* instance, void* owner,
                                                                     std::uint32_t language,
                                                                     const char16_t* name,
                                                                     const char16_t* credits) {
    QFile file(qEnvironmentVariable("VD_ABOUT_RECORD"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const auto address = [](void* p) { return QString::number(quintptr(p), 16); };
    const QString text = address(instance) + '\n' + address(owner) + '\n' + QString::number(language) + '\n' +
                         QString::fromUtf16(name) + '\n' + QString::fromUtf16(credits);
    file.write(text.toUtf8());
}
#else
extern "C" __attribute__((visibility("default"))) int exSomethingElse() {
    return 0;
}
#endif
