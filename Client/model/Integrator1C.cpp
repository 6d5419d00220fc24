// The 1C libraries and reports of the model: the connection string and the held choice of library.
#include "Client/model/Integrator1C.h"

#include "Client/model/BusinessClasses.h"

void AddConnectionParam1C(const QString& name, const QString& value, QString& connection) {
    if (value.isEmpty())
        return;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    connection += name + QStringLiteral("=\"") + quoted + QStringLiteral("\";");
}

QString BuildConnectionString1C(const TLibrary1C* library) {
    QString connection;
    if (!library)
        return connection;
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
    for (int member : {M_options, M_folderName, M_serverName, M_ref, M_userName, M_password})
        ctx.subscribe(this, member);
    ctx.setValue(osys::Value::string(BuildConnectionString1C(this)));
}

// The user's choice of library is held in memory; choosing one clears the choice of every other
// library of the configuration, so at most one is checked.
void TLibrary1C::DeriveChecked(osys::DeriveContext& ctx) {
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
    if (!on)
        return;
    if (TUserConfig* config = GetCurrentConfig())
        for (TLibrary1C* other : config->GetLibrary1C())
            if (other != this && other->GetChecked())
                other->SetChecked(false);
}

// The file part of the report's path (after the last backslash or colon).
void TReport1C::DeriveFileName(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_path);
    const QString& path = GetPath();
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
    ctx.setValue(osys::Value::string(path.mid(cut + 1)));
}
