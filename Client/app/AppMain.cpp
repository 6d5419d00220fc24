#include "Client/app/AppMain.h"

#include "Client/app/AppTermination.h"

#include "Client/automation/AutomationAccess.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/UHtmlReport.h"
#include "Client/catalogue/applicability/AbilityEditorImpl.h"
#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/docsystem/UPerlaxIntegrator.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/legacy/LegacyWindows.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/pickers/SortamentExSelect.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/catalogue/propvalues/PropValueEditor.h"
#include "Client/catalogue/related/PartnersForm.h"
#include "Client/catalogue/related/UframeSummary.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/instances/SortamentExServices.h"
#include "Client/reference/instances/SortamentExWindows.h"
#include "Client/reference/instances/SortamentPickers.h"
#include "Client/reference/materials/GroupSelect.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/members/SortamentMembers.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/suppliers/SupplierWindows.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/search/windows/ObjectAnalogs.h"
#include "Client/search/windows/PropValueSearchItemEditor.h"
#include "Client/search/windows/qorSearchForm.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/LayerSlots.h"
#include "platform/automation/BusServer.h"
#include "platform/automation/ClassRegistry.h"

#include <QCoreApplication>
#include <QHash>
#include <cstdio>

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine line;
    if (arguments.isEmpty())
        return line;
    const QString first = arguments.first();
    if (first == QLatin1String("--register"))
        line.Mode = TCommandLine::Register;
    else if (first == QLatin1String("--unregister"))
        line.Mode = TCommandLine::Unregister;
    else if (first == QLatin1String("--automation") ||
             first.compare(QLatin1String("-Embedding"), Qt::CaseInsensitive) == 0)
        line.Mode = TCommandLine::Automation;
    else if (first == QLatin1String("--help"))
        line.Mode = TCommandLine::Help;
    else if (first.isEmpty() || first.startsWith(QLatin1Char('-'))) {
        // A mistyped option must never be taken for the errors file: that start upgrades the catalogue
        // without asking. An empty argument (an installer's variable left unset) names no file either.
        line.Mode = TCommandLine::BadOption;
        line.Option = first;
    } else
        line.ErrorsFileName = first;
    return line;
}

TWindowSystem WindowSystemFor(const TCommandLine& line, bool displaySet) {
    switch (line.Mode) {
    case TCommandLine::Register:
    case TCommandLine::Unregister:
    case TCommandLine::Help:
    case TCommandLine::BadOption:
        return TWindowSystem::Console;
    case TCommandLine::Automation:
        return displaySet ? TWindowSystem::AsSet : TWindowSystem::Offscreen;
    case TCommandLine::Start:
        break;
    }
    if (!line.ErrorsFileName.isEmpty())
        return TWindowSystem::Offscreen;
    return displaySet ? TWindowSystem::AsSet : TWindowSystem::Missing;
}

QString NoDisplayText() {
    return QStringLiteral("Окно каталога показать негде: дисплей не задан (нет переменных DISPLAY, "
                          "WAYLAND_DISPLAY и QT_QPA_PLATFORM).\n"
                          "Без дисплея программа работает так: QT_QPA_PLATFORM=offscreen vodudorud");
}

QString UsageText() {
    return QStringLiteral(
        "Использование: vodudorud [ФАЙЛ_ОШИБОК | --register | --unregister | --automation | --help]\n"
        "\n"
        "  (без параметров)  открыть каталог, названный в config.xml; каталог старой структуры\n"
        "                    обновляется после вопроса пользователю\n"
        "  ФАЙЛ_ОШИБОК       обновить структуру каталога без участия пользователя и завершиться:\n"
        "                    код 0 - обновлять нечего или обновление выполнено (файла нет),\n"
        "                    код 3 - обновление не выполнено (причина записана в файл)\n"
        "  --register        зарегистрировать сервер автоматизации \"Vodudorud.TrelmoProvider\"\n"
        "  --unregister      снять регистрацию сервера автоматизации\n"
        "  --automation      запуск сервера автоматизации (так его запускает шина сеанса)\n"
        "  --help            эта справка\n"
        "\n"
        "Параметр, начинающийся с \"-\", которого нет в списке, не выполняется (код 2);\n"
        "пустой параметр тоже (он не называет файл ошибок).\n"
        "Файл ошибок, имя которого начинается с \"-\", указывается с папкой: ./-файл.txt\n"
        "Новый пустой каталог создает команда new-catalogue (build/devtools/new-catalogue).\n");
}

namespace {
void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// An option as it is echoed back: a long one is cut.
QString EchoedOption(const QString& option) {
    constexpr int kLongest = 80;
    return option.size() > kLongest ? option.left(kLongest) + QStringLiteral("...") : option;
}
} // namespace

void RegisterProgramParts() {
    // Favourites read their location texts through the catalogue's own resolver.
    InstallLocationServices();
    InstallLayerSlots();
    // The wizards' description page and the group opener of the editor dispatch.
    InstallWizardDescriptionEditor();
    RegisterGroupWizard();
    RegisterCodificationWizards();
    // The sortament-instance wizard and the instance viewer frame.
    RegisterSortamentExWindows();
    // The object report window opens what the wizards' report buttons ask for.
    RegisterHtmlReport();
    RegisterCatalogueWindow();
    // The property value dialog: its slots and the information window of a value.
    RegisterPropValueEditor();
    // The properties pane of the catalogue window and the standalone panel the wizards dock.
    RegisterPropertiesPanel();
    RegisterTools();
    // Saved searches find their condition classes by name.
    RegisterCatalogueSearchItemClasses();
    // The deletion flows of the catalogue window and the duplicate check of the instance paste.
    RegisterDeleteChecks();
    InstallSortamentExServices();
    // The property-definition wizard (editor dispatch, window services) and the unit picker.
    RegisterPropDefWizard();
    // The supplier wizard and picker (the suppliers page of the wizards).
    RegisterSupplierWindows();
    // The context wizard, picker and manager ("Контексты..." of the catalogue window).
    RegisterContextWindows();
    // The property-definition catalogue: the manager, the picker and the docked chooser.
    RegisterPropDefManager();
    // The automation requests and their numbered errors, before the first call can arrive.
    RegisterComRequestTopics();
    // The automation class the bus server of an automation start serves.
    RegisterComClientClass();
    // The favourites window of each catalogue window, adding to it and the favourites picker.
    RegisterFavorites();
    // The related-objects pane, the summary frame of the instance wizard and the outside document system.
    RegisterPartnersPane();
    RegisterSummaryFrame();
    RegisterDocumentSystem();
    // The external-classifier windows: the filters of "Фильтры..." and the leaf's properties pane.
    RegisterLegacyWindows();
    // The designation pattern editor (editor dispatch, window services) and its field editor.
    RegisterDesignationPatternEditor();
    // The editors of the search conditions and the enumeration-set picker.
    RegisterSearchItemEditors();
    // The analogs window of the catalogue window and of its properties panel.
    RegisterObjectAnalogs();
    // The sortament-instance pickers.
    RegisterSortamentExPickers();
    // The group picker, the shape and processing windows, the document wizard and picker.
    RegisterGroupSelect();
    RegisterSortamentMemberWindows();
    RegisterDocumWindows();
    // The typo-sizes pane of the catalogue window and of the pair instance picker.
    RegisterTypoSizesPane();
    // The search window of "Поиск..." (the catalogue window frees it when it closes or reopens).
    RegisterSearchForm();
    // The typo-size table editor a typo-size row opens through the editor dispatch.
    RegisterTypoSizesEditor();
    // The material wizard and picker, and the applicability manager of each save.
    RegisterMaterialWindows();
    // The sortament-instance pane, the sortament picker and the all-instances window.
    RegisterSortamentExPane();
    RegisterSortamentPickers();
    // The copy dialog of "Создать копию..." (the material duplicate check through the materials' look-up)
    // and the applicability editor.
    RegisterCloneObject(&FindMaterialByName);
    RegisterAbilityEditor();
    // The sortament wizard the editor dispatch opens for sortaments.
    RegisterSortamentWizard();
    // The coating kind wizard of the editor dispatch and the catalogue of coating kinds.
    RegisterCoatingWindows();
}

int ExecuteMainBlock(const QStringList& arguments) {
    const TCommandLine line = ParseCommandLine(arguments);
    QString error;
    switch (line.Mode) {
    case TCommandLine::Register: {
        // The automation class with its bus service file (which starts the program for a client),
        // and the access key clients unlock their connections with, made once.
        const QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("--automation")};
        if (!automation::registerLocalServer(TCOMClient::ClassID, TCOMClient::ProgID,
                                             QStringLiteral("Vodudorud.TrelmoProvider"), kVodudorudBusService,
                                             command, &error) ||
            !EnsureAutomationAccessKey(&error)) {
            PrintError(error);
            return 1;
        }
        return 0;
    }
    case TCommandLine::Unregister: {
        bool done = automation::unregisterClass(TCOMClient::ClassID, TCOMClient::ProgID, &error);
        QString more;
        // The service file goes with the class; an older registration may have left it alone.
        done = automation::unregisterBusService(kVodudorudBusService, &more) && done;
        done = RemoveAutomationAccessKey(&more) && done;
        if (!done) {
            PrintError(error.isEmpty() ? more : error);
            return 1;
        }
        return 0;
    }
    case TCommandLine::Help:
        std::fputs(UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::BadOption:
        // An empty argument (an installer's variable left unset) is no option the user mistyped.
        PrintError((line.Option.isEmpty()
                        ? QStringLiteral("Файл ошибок не назван: первый параметр пустой.\n")
                        : QStringLiteral("Неизвестный параметр: %1\n").arg(EchoedOption(line.Option))) +
                   UsageText());
        return kExitBadCommandLine;
    case TCommandLine::Automation:
    case TCommandLine::Start:
        break;
    }

    RegisterQorPatchClasses();
    RegisterQorApplication();
    RegisterProgramParts();
    TCustomApplication::SetCommandLineComStarted(line.Mode == TCommandLine::Automation);
    TCustomApplication* app = ApplicationInstance();
    app->ErrorsFileName = line.ErrorsFileName;

    std::unique_ptr<automation::BusServer> server;
    // The desktop program serves the automation clients of its user too: while it owns the bus name,
    // a client's connection reaches it and the bus starts no second program on the same catalogue.
    // Without a session bus, or with the name held by a program already running, the desktop start
    // goes on without serving; the lock of one program per user then refuses the second start. An
    // unattended run only upgrades the catalogue and ends: it serves nobody.
    if (line.ErrorsFileName.isEmpty()) {
        server = std::make_unique<automation::BusServer>(kVodudorudBusService);
        server->addClass(TCOMClient::ClassID, ComClientClassFactory(), trelmo::providerMirroredMembers());
        // A client that goes ends a dialog running for it.
        WatchClientsGone(*server);
        if (!server->start(&error)) {
            if (line.Mode == TCommandLine::Automation) {
                PrintError(error);
                FreeApplicationInstance();
                return 1;
            }
            if (ICustomTracerPtr tracer = app->Tracer())
                tracer->Trace(
                    QStringLiteral("Automation: the desktop program does not serve clients: %1").arg(error));
            server.reset();
        }
    }
    if (server) {
        QObject::connect(server.get(), &automation::BusServer::objectReleased,
                         [app, &server](const QString&) {
                             if (server->objectCount() != 0)
                                 return;
                             bool shutDown = false;
                             app->ComLastRelease(shutDown);
                             if (shutDown)
                                 QCoreApplication::exit(0);
                         });
    }
    const std::unique_ptr<QObject> termination = InstallTerminationHandling(app);
    const int result = app->Run();
    server.reset();
    FreeApplicationInstance();
    // The multi-user link owns the lock viewer window: it goes while the widget application that
    // window needs is still there.
    FreeQorSocketClient();
    return result;
}
