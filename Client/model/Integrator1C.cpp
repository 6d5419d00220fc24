// The 1C libraries and reports of the model: the connection string, the held choice of library and
// the connection to the information base through its automation server.
#include "Client/model/Integrator1C.h"

#include "Client/model/BusinessClasses.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/SecretMask.h"

// A quote inside the value is doubled so that it does not end the quoted part: usr with the value
// a"b appends usr="a""b"; to the string. An empty value appends nothing, not even the name.
void AddConnectionParam1C(const QString& name, const QString& value, QString& connection) {
    if (value.isEmpty())
        return;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    connection += name + QStringLiteral("=\"") + quoted + QStringLiteral("\";");
}

// A file library in C:\base with the user ann and no password gives file="C:\base";usr="ann"; and
// a null library gives an empty string. The password stands in the result in plain form, so a
// message that shows the string has to be masked, as Connect1C does.
QString BuildConnectionString1C(const TLibrary1C* library) {
    QString connection;
    if (!library)
        return connection;
    // The two variants exclude each other: a server name left over in a file library is not
    // written, nor a folder name in a server one.
    if (library->GetFileVariant())
        AddConnectionParam1C(QStringLiteral("file"), library->GetFolderName(), connection);
    else {
        AddConnectionParam1C(QStringLiteral("srvr"), library->GetServerName(), connection);
        AddConnectionParam1C(QStringLiteral("ref"), library->GetRef(), connection);
    }
    AddConnectionParam1C(QStringLiteral("usr"), library->GetUserName(), connection);
    AddConnectionParam1C(QStringLiteral("pwd"), library->GetPassword(), connection);
    return connection;
}

void TLibrary1C::DeriveConnectionString(osys::DeriveContext& ctx) {
    // The string is derived again when one of these members changes; a new part of the string
    // needs its member added here too.
    for (int member : {M_options, M_folderName, M_serverName, M_ref, M_userName, M_password})
        ctx.subscribe(this, member);
    ctx.setValue(osys::Value::string(BuildConnectionString1C(this)));
}

// The user's choice of library is held in memory; choosing one clears the choice of every other
// library of the configuration, so at most one is checked.
void TLibrary1C::DeriveChecked(osys::DeriveContext& ctx) {
    // The variable is made by whichever runs first, this or ReverseDeriveChecked. It has to exist
    // before the subscription, since a later choice is announced through it.
    if (!checked_)
        checked_ = std::make_shared<osys::Variable>(space(), QStringLiteral("checked"));
    ctx.subscribe(*checked_);
    ctx.setValue(osys::Value::boolean(checked_->value().asBoolean()));
}

void TLibrary1C::ReverseDeriveChecked(const osys::Value& value) {
    if (!checked_)
        checked_ = std::make_shared<osys::Variable>(space(), QStringLiteral("checked"));
    const bool on = value.asBoolean();
    checked_->setValue(osys::Value::boolean(on));
    // Switching off ends here, so clearing the other libraries below does not set off another
    // round of clearing.
    if (!on)
        return;
    // Without a current configuration only this library's own choice changes.
    if (TUserConfig* config = GetCurrentConfig())
        for (TLibrary1C* other : config->GetLibrary1C())
            if (other != this && other->GetChecked())
                other->SetChecked(false);
}

// The file part of the report's path (after the last backslash or colon).
void TReport1C::DeriveFileName(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_path);
    const QString& path = GetPath();
    // For C:\reports\a.ert the last backslash is at 10 and the name starts at 11. With neither
    // character both searches give -1 and the whole path is the name; a path ending in a backslash
    // gives an empty one.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
    ctx.setValue(osys::Value::string(path.mid(cut + 1)));
}

void TLibrary1C::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetInited(false);
    SetAutomationServer(QStringLiteral("V82.Application"));
    SetCatalogName(QStringLiteral("Номенклатура"));
    SetConfiguration(0);
    SetSingleBinding(false);
    SetClearCodes(true);
    SetImportCodes(true);
    SetFileVariant(true);
    // A new library starts with empty handles, that is, not connected.
    Connection() = Library1CConnection();
    SetEnabled(true);
}

void TReport1C::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetInited(false);
    SetCreator(false);
    SetFormName(QString());
    SetDefaultName(QString());
}

// Made at first use and handed out by reference, so assigning to the result replaces the handles
// the library holds.
Library1CConnection& TLibrary1C::Connection() {
    if (!connection_)
        connection_ = std::make_shared<Library1CConnection>();
    return *connection_;
}

TBinding1C* TLibrary1C::GetBindingByCode(const QString& code) {
    return FindBinding1CByCode(this, code);
}

bool TLibrary1C::GetActive() {
    return IsConnected1C(this);
}

// A failed connection does not throw an automation error from here: the reason is left in
// errorMessage, and GetActive then answers false.
void TLibrary1C::SetActive(bool value) {
    Connect1C(this, value);
}

// The mapping has no member of its own: it is the text of the library's description, so changing
// either changes both.
QString TLibrary1C::GetAttributeMapping() {
    return GetDescriptionText(this);
}

void TLibrary1C::SetAttributeMapping(const QString& value) {
    SetDescriptionText(this, value);
}

bool Is1CIntegrationEnabled() {
    return false;
}

// Looks only at the held handles and does not ask the server. Both are needed: a server without
// its catalogue counts as not connected.
bool IsConnected1C(TLibrary1C* library) {
    if (!library)
        return false;
    const Library1CConnection& c = library->Connection();
    return !c.server.isNull() && !c.catalog.isNull();
}

// Connects in three steps: create the server, open the information base, get the catalogue. An
// empty errorMessage is the sign to go on, so it is cleared first, and each failing step fills it.
void Connect1C(TLibrary1C* library, bool connect) {
    if (!library)
        return;
    library->errorMessage.clear();
    Library1CConnection& c = library->Connection();
    if (!connect) {
        c = Library1CConnection();
        return;
    }
    // An open connection is kept as it is; changed connection settings take effect only after
    // disconnecting first.
    if (IsConnected1C(library))
        return;
    try {
        c.server = automation::Dispatch(automation::createObject(library->GetAutomationServer()));
    } catch (const automation::Error& e) {
        c.server = automation::Dispatch();
        library->errorMessage =
            QStringLiteral("Ошибка подключения к серверу автоматизации 1С. Код ошибки %1. %2.")
                .arg(e.code())
                .arg(e.message());
    }
    // After a failed creation the server is null, which skips the opening; the message already set
    // skips the catalogue step.
    if (!c.server.isNull()) {
        const QString connection = BuildConnectionString1C(library);
        try {
            c.server.call("Connect", {connection});
        } catch (const automation::Error& e) {
            // The message shows the connection string, and the server may quote it back: the password
            // of either is masked.
            library->errorMessage =
                platform::maskSecrets(QStringLiteral("Неверная строка подключения к серверу: \n%1\n%2")
                                          .arg(connection, e.message()));
        }
    }
    if (library->errorMessage.isEmpty()) {
        const QString catalogMessage = QStringLiteral("Ошибка обращения к справочнику 1С \"%1\".\n%2");
        try {
            c.catalog = automation::Dispatch(
                c.server.call("NewObject", {QStringLiteral("CatalogManager.") + library->GetCatalogName()}));
            // A null answer without an error is a failure too, otherwise the library would end up
            // unconnected with no message.
            if (c.catalog.isNull())
                library->errorMessage = catalogMessage.arg(library->GetCatalogName(),
                                                           QStringLiteral("Справочник не существует."));
        } catch (const automation::Error& e) {
            library->errorMessage = catalogMessage.arg(library->GetCatalogName(), e.message());
        }
    }
    // A failure at any step drops both handles, so a half-made connection is not kept and the next
    // call starts from the beginning.
    if (!library->errorMessage.isEmpty())
        c = Library1CConnection();
}

namespace {
// The code looked for is trimmed, then compared exactly: " 001 " finds "001", while "1" does not.
// The first match wins, and none gives null.
TBinding1C* bindingOfCode(const TBinding1CList& bindings, const QString& code) {
    const QString trimmed = code.trimmed();
    for (TBinding1C* binding : bindings)
        if (binding->GetCode() == trimmed)
            return binding;
    return nullptr;
}
} // namespace

// Bindings are searched from either side, a library's or a property-having object's; null or
// another kind of object finds nothing.
TBinding1C* FindBinding1CByCode(TBusinessClassesRoot* object, const QString& code) {
    if (auto* library = dynamic_cast<TLibrary1C*>(object))
        return bindingOfCode(library->GetBinding1C(), code);
    if (auto* owner = dynamic_cast<TPropHavingObject*>(object))
        return bindingOfCode(owner->GetBinding1C(), code);
    return nullptr;
}

// The stored bytes are taken as UTF-8 as they stand; unlike GetDescriptionPlainText, rich text is
// not interpreted, so its markup would come back as text.
QString GetDescriptionText(TBusinessClassesRoot* object) {
    const TDescription* description = object ? object->GetDescription() : nullptr;
    return description ? QString::fromUtf8(description->GetStrings()) : QString();
}

void SetDescriptionText(TBusinessClassesRoot* object, const QString& text) {
    if (!object)
        return;
    TDescription* description = object->GetDescription();
    // An empty text removes the description object instead of storing an empty one.
    if (text.isEmpty()) {
        if (description)
            description->deleteObject();
        return;
    }
    if (!description) {
        description =
            static_cast<TDescription*>(object->space().create(QString::fromUtf8(TDescription::ClassName)));
        object->SetDescription(description);
    }
    description->SetStrings(text.toUtf8());
}

// True means the item was found in the catalogue, even if its name could not be read. Errors from
// the search or the emptiness check pass to the caller; only reading the name is guarded.
bool RefreshBinding1C(TBinding1C* binding) {
    TLibrary1C* library = binding ? binding->GetLibrary1C() : nullptr;
    // This also covers a null binding and one without a library, as IsConnected1C answers false
    // for null.
    if (!IsConnected1C(library))
        return false;
    const automation::Dispatch item(library->Connection().catalog.call("FindByCode", {binding->GetCode()}));
    // A code that is not in the catalogue may come back as an empty reference rather than null, so
    // both are checked.
    if (item.isNull() || automation::variantToBool(item.call(QStringLiteral("Пустая"))))
        return false;
    QString name;
    try {
        name = automation::variantToString(item.get(QStringLiteral("Наименование")));
    } catch (const automation::Error&) {
        // An unreadable name counts as empty: the binding keeps its name.
    }
    // The base's name goes into a column of bounded length: a longer one is cut rather than failing
    // the next save.
    const int limit = binding->memberInfo(TBinding1C::M_name)->length;
    // A limit of zero or less leaves the name uncut; with a limit of 100, a name of 120 characters
    // keeps its first 100.
    if (limit > 0)
        name.truncate(limit);
    if (!name.isEmpty())
        binding->SetName(name);
    return true;
}
