#include "Client/automation/ComRequestMisc.h"

#include "Client/automation/ComRequestEvaluator.h"
#include "Client/core/ConnectionStrings.h"
#include "Client/core/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/ObjectKinds.h"

#include <QCoreApplication>
#include <QGuiApplication>

#ifndef VD_FILE_VERSION
#define VD_FILE_VERSION "?"
#endif

using automation::Ptr;
using namespace trelmo;

TFileVersionParts SplitFileVersion(const QString& version) {
    TFileVersionParts parts;
    QString rest = version;
    const auto take = [&rest](QString& part) {
        const qsizetype point = rest.indexOf(QLatin1Char('.'));
        if (point < 0)
            return;
        part = rest.left(point);
        rest.remove(0, point + 1);
    };
    take(parts.Major);
    take(parts.Minor);
    take(parts.Release);
    parts.Build = rest;
    return parts;
}

QString ProgramFileVersion() {
    const QString version = QStringLiteral(VD_FILE_VERSION);
    return version.isEmpty() ? QStringLiteral("?") : version;
}

namespace {

void WriteFileVersion(const Ptr<IBOAttributeCollection>& attributes) {
    const QString version = ProgramFileVersion();
    const TFileVersionParts parts = SplitFileVersion(version);
    attributes->add(QStringLiteral("Version"), version);
    attributes->add(QStringLiteral("Major"), parts.Major);
    attributes->add(QStringLiteral("Minor"), parts.Minor);
    attributes->add(QStringLiteral("Release"), parts.Release);
    attributes->add(QStringLiteral("Build"), parts.Build);
}

class TComRequestFileVersion : public TComRequestTopic {
public:
    void Execute(TComRequestEvaluator& e) override { WriteFileVersion(e.Response()->attributes()); }
};

class TComRequestTaskInfo : public TComRequestTopic {
public:
    void Execute(TComRequestEvaluator& e) override {
        const Ptr<IBOAttributeCollection> attributes = e.Response()->attributes();
        WriteFileVersion(attributes);
        attributes->add(QStringLiteral("TaskVersion"), QStringLiteral("4.0"));
        attributes->add(QStringLiteral("ExeFileName"), QCoreApplication::applicationFilePath());
        attributes->add(QStringLiteral("Version.Num"), QStringLiteral("30"));
        attributes->add(QStringLiteral("Version.SubNum"), QStringLiteral("0"));
        attributes->add(QStringLiteral("Application.Title"), QGuiApplication::applicationDisplayName());
        attributes->add(QStringLiteral("ConnectionType"), QStringLiteral("ADO"));
        // A client learns where the catalogue is, never its passwords.
        const QString connection = e.ObjectSpace() ? e.ObjectSpace()->ConnectionString() : QString();
        attributes->add(QStringLiteral("ADOConnectionString"), HidePasswordValue(connection));
    }
};

class TComRequestAvClasses : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        action_ = e.Params().Add(QStringLiteral("Action"), TBOParam::pfRequired, TBOParam::vtText);
        action_->SetAllowedValues({QStringLiteral("get"), QStringLiteral("set"), QStringLiteral("all")});
    }
    void Execute(TComRequestEvaluator& e) override {
        TAPIElements* kinds = e.Client() ? e.Client()->APIElements() : nullptr;
        if (!kinds)
            return;
        const QString action = action_->Value.toString().toLower();
        if (action == QLatin1String("set")) {
            kinds->SetFlagAll(1, false);
            const Ptr<IBOAttributeCollection> names = e.Request()->attributes();
            for (int i = 0; i < names->count(); ++i)
                if (TAPIClass* kind = kinds->FindByName(names->item(i)->name()))
                    kind->SetAvailable(true);
            return;
        }
        const bool all = action == QLatin1String("all");
        const Ptr<IBOAttributeCollection> reply = e.Response()->attributes();
        for (int i = 0; i < kinds->GetCount(); ++i) {
            TAPIClass* kind = kinds->GetItem(i);
            if (all ? kind->GetVisible() : kind->GetAvailable())
                reply->add(kind->GetName(), APIClassCaption(kind->ClassName()));
        }
    }

private:
    TBOParam* action_ = nullptr;
};

} // namespace

void RegisterComRequestMisc() {
    RegisterRequestTopic<TComRequestFileVersion>(QStringLiteral("FileVersion"));
    RegisterRequestTopic<TComRequestTaskInfo>(QStringLiteral("TaskInfo"));
    RegisterRequestTopic<TComRequestAvClasses>(QStringLiteral("AvClasses"));
}
