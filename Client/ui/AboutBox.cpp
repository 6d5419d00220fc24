/*
 * Shows the About box by loading a plug-in library, calling its export with the credits text, and
 * unloading it before returning.
 */
#include "Client/ui/AboutBox.h"

#include "Client/base/PluginLoader.h"
#include "Client/ui/AboutBoxAbi.h"

#include <QCoreApplication>
#include <QDebug>

QString AboutPluginFolder() {
    return PluginFolder(QString::fromLatin1(kProgramPluginFolder));
}

QString AboutCredits() {
    return QStringLiteral("%bVodudorud\n"
                          "Каталог материалов, сортаментов и документов\n"
                          "%bРазработка\n"
                          "Vornik\n"
                          "%bИспользуемые библиотеки\n"
                          "Qt 6\n"
                          "libxml2 и libxslt\n"
                          "muParser\n"
                          "QtKeychain\n"
                          "SQLite и Firebird");
}

void ShowAboutBox(QWidget* owner) {
    const int handle = LoadPlugin(AboutPluginFolder(), QStringLiteral(VD_ABOUT_LIBRARY));
    // A zero handle means nothing was loaded, so this returns before the unloading guard exists.
    if (!handle)
        return;
    // Unloads on each later exit, the missing-export return included; the pointer in run is dead
    // after that.
    struct Unload {
        int handle;
        ~Unload() { UnloadPlugin(handle); }
    } unload{handle};
    // The cast is unchecked, so the plug-in's function must match TexRunAboutDlg exactly.
    auto run = reinterpret_cast<TexRunAboutDlg>(PluginSymbol(handle, VD_ABOUT_EXPORT));
    if (!run) {
        qWarning().noquote() << QStringLiteral("Plug-in \"%1\" has no export \"%2\"")
                                    .arg(QStringLiteral(VD_ABOUT_LIBRARY), QStringLiteral(VD_ABOUT_EXPORT));
        return;
    }
    // Named locals keep the UTF-16 buffers alive until run returns.
    const QString name = QStringLiteral("ABOUTLIB");
    const QString credits = AboutCredits();
    run(QCoreApplication::instance(), owner, kAboutLanguage, reinterpret_cast<const char16_t*>(name.utf16()),
        reinterpret_cast<const char16_t*>(credits.utf16()));
}
