/*
 * Answers requests about the program itself, the kinds of objects a client works with, coatings
 * and favourites. The version topics share WriteFileVersion, and the coating and favourites topics
 * that take a location text resolve it through LocationTarget. Topics with parameters declare them
 * in Prepare and read the checked values in Execute. Windows and the favourites list are reached
 * through slots of ClientServices, and an empty slot is answered as not implemented. Registration
 * also adds the error texts that belong to the topics here.
 */
#include "Client/automation/ComRequestMisc.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "platform/objectsystem/core/ObjectSpace.h"

#include <QCoreApplication>
#include <QGuiApplication>

#ifndef VD_FILE_VERSION
// Used when the build defines no version, so the version topics still have a text to send.
#define VD_FILE_VERSION "?"
#endif

using automation::Ptr;
using namespace trelmo;

TFileVersionParts SplitFileVersion(const QString& version) {
    TFileVersionParts parts;
    QString rest = version;
    const auto take = [&rest](QString& part) {
        const qsizetype point = rest.indexOf(QLatin1Char('.'));
        // Without a point both the part and the rest stay unchanged, so the later calls find no
        // point either and the text ends up in Build.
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
    // A version defined as an empty text is answered like one that is not defined.
    return version.isEmpty() ? QStringLiteral("?") : version;
}

namespace {

// Sends the whole text along with its parts, so a client need not rely on the split for a version
// of another shape.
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
        // The reply starts with the same five attributes as the FileVersion topic; a change to
        // them shows in both.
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

// "get" lists the available kinds, "all" the visible ones, and "set" marks as available the kinds
// named in the request and sends no list back.
class TComRequestAvClasses : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        action_ = e.Params().Add(QStringLiteral("Action"), TBOParam::pfRequired, TBOParam::vtText);
        // Another action fails validation, so Execute has just these three to tell apart.
        action_->SetAllowedValues({QStringLiteral("get"), QStringLiteral("set"), QStringLiteral("all")});
    }
    void Execute(TComRequestEvaluator& e) override {
        TAPIElements* kinds = e.Client() ? e.Client()->APIElements() : nullptr;
        // Without a client or its kinds the reply stays empty and no error is set.
        if (!kinds)
            return;
        // Validation ignores the case of Latin letters but keeps the caller's spelling: "SET"
        // passes and must be lowered before it is compared.
        const QString action = action_->Value.toString().toLower();
        if (action == QLatin1String("set")) {
            // Runs before the names are walked; after the loop it could undo the marks just set.
            kinds->SetFlagAll(1, false);
            const Ptr<IBOAttributeCollection> names = e.Request()->attributes();
            // The names of the attributes are what counts; their values are not read. The walk
            // also meets "Action" itself, and a name that FindByName does not know is skipped
            // without an error.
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

// The last object of a location text; none for a text that reads as no object.
osys::Object* LocationTarget(TComRequestEvaluator& e, const QString& text) {
    const std::unique_ptr<TLocationObject> location = TLocationObject::CreateFromText(text, e.BoldSystem());
    // A text may give no location at all or one with a negative kind, and both count as no object.
    // The location is released on return; just the pointer to its target leaves.
    return location && location->Kind() >= 0 ? location->GetTarget() : nullptr;
}

class TComRequestSelectCoating : public TComRequestTopic {
public:
    // Depends on the request: before Prepare there is no parameter, and before validation its
    // value is still unset, so the answer is false until ShowDialog has been validated.
    bool OpensWindow() const override { return showDialog_ && showDialog_->Value.toBool(); }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        TBOParams& p = e.Params();
        location_ = p.Add(QStringLiteral("Location"), TBOParam::pfEmptyTextAllowed, TBOParam::vtText);
        showDialog_ = p.Add(QStringLiteral("ShowDialog"), 0, TBOParam::vtBoolean);
        // A request that leaves ShowDialog out opens the picker; the caller must send false to get
        // the coating written directly.
        showDialog_->Default = true;
        // "Client" is required for this topic even when no dialog is asked for. Its value is not
        // used in Execute, so the pointer is not kept.
        p.AddClient();
        properties_ = p.Add(QStringLiteral("Properties"), 0, TBOParam::vtInteger);
        properties_->Default = 0;
    }
    void Execute(TComRequestEvaluator& e) override {
        osys::Object* start = LocationTarget(e, location_->Value.toString());
        // An object of another kind is dropped: the picker then opens without a starting point,
        // and the direct way ends in CoatingNotFound.
        if (!dynamic_cast<TCoatingEx*>(start))
            start = nullptr;
        osys::Object* assignment = start;
        if (showDialog_->Value.toBool()) {
            // The coatings tool as a picker: one coating assignment chosen, none on cancel.
            const TClientServices::TChoiceSlot& picker = ClientServices().SelectCoating;
            if (!picker)
                return SetNotImplemented(e);
            TClientServices::TWindowArgs args;
            args.start = start;
            args.apiElements = e.Client() ? e.Client()->APIElements() : nullptr;
            assignment = picker(args);
            // Cancelling is not an error: the reply just carries no object.
            if (!assignment)
                return;
        } else if (!assignment) {
            SetRequestError(e, misc::CoatingNotFound, misc::kCoatingNotFound);
            return;
        }
        // Both ways meet here, with the picked assignment or the one the location named.
        WriteObject(assignment, e.Response()->objects(), {}, nullptr, {}, properties_->Value.toInt());
    }

private:
    TBOParam* location_ = nullptr;
    TBOParam* showDialog_ = nullptr;
    TBOParam* properties_ = nullptr;
};

class TComRequestSelected : public TComRequestTopic {
public:
    bool OpensWindow() const override { return true; }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        client_ = e.Params().AddClient();
    }
    void Execute(TComRequestEvaluator& e) override {
        const auto& picker = ClientServices().SelectFavorite;
        if (!picker)
            return SetNotImplemented(e);
        const qint64 window = client_->Value.toLongLong();
        // The client session is told the caller's window before the picker runs. The picker also
        // works without a session and then gets no kinds.
        if (e.Client())
            e.Client()->SetCallerWindow(window);
        // The favourites' own default mode: "Выбрать" shown and ending the modal run with the entry.
        QString chosen;
        {
            // The braces end the owner scope right after the picker returns, before the reply is
            // written.
            TForeignOwnerScope owner{quintptr(window)};
            chosen = picker(e.Client() ? e.Client()->APIElements() : nullptr, -1, nullptr);
        }
        // Written whatever the picker returned, so a run that ends without an entry gives an empty
        // "Location".
        e.Response()->attributes()->byName(QStringLiteral("Location"))->setValue(chosen);
    }

private:
    TBOParam* client_ = nullptr;
};

class TComRequestAddToFavorites : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        location_ = e.Params().Add(QStringLiteral("Location"), TBOParam::pfRequired, TBOParam::vtText);
        duplicates_ = e.Params().Add(QStringLiteral("duplicates"), 0, TBOParam::vtInteger);
        // Left out, "duplicates" counts as 1, so a second entry of the same object is allowed.
        duplicates_->Default = 1;
    }
    void Execute(TComRequestEvaluator& e) override {
        const QString text = location_->Value.toString();
        // A text that names no object would add nothing; the caller hears so instead of success.
        if (!LocationTarget(e, text)) {
            // The message quotes at most the first 200 characters of the text, so a very long
            // location does not swell the reply.
            SetRequestError(e, comerr::BadValue, comerr::kBadValue,
                            {e.Params().RequestName(), text.left(200), location_->Name});
            return;
        }
        const auto& add = ClientServices().AddToFavorites;
        if (!add)
            return SetNotImplemented(e);
        // The favourites refuse a second entry of one object silently in their mode 1 and add it in
        // mode 0; the request's "duplicates" says the opposite way round whether one is allowed.
        const int mode = duplicates_->Value.toInt() == 0 ? 1 : 0;
        // The outcome is told by counting entries before and after the call. With 5 before, 6
        // after means the entry was added, and 5 after means it was refused and is reported as
        // Duplicate. The first count must therefore stand before the call.
        const int before = ReferenceCount(e);
        add(text, mode, e.Client() ? e.Client()->CatalogueWindow() : nullptr);
        if (ReferenceCount(e) <= before)
            SetRequestError(e, misc::Duplicate, misc::kDuplicate);
    }

private:
    // The favourites entries of the session: an entry added is one more.
    static int ReferenceCount(TComRequestEvaluator& e) {
        const osys::ClassInfo* cls = e.BoldSystem()->model().findClass(QStringLiteral("SelReference"));
        int count = 0;
        for (osys::Object* o : e.BoldSystem()->extent(cls))
            count += o->isDeleted() ? 0 : 1;
        return count;
    }

    TBOParam* location_ = nullptr;
    TBOParam* duplicates_ = nullptr;
};

} // namespace

void RegisterComRequestMisc() {
    RegisterRequestTopic<TComRequestFileVersion>(QStringLiteral("FileVersion"));
    RegisterRequestTopic<TComRequestTaskInfo>(QStringLiteral("TaskInfo"));
    RegisterRequestTopic<TComRequestAvClasses>(QStringLiteral("AvClasses"));
    RegisterRequestTopic<TComRequestSelectCoating>(QStringLiteral("SelectCoating"));
    RegisterRequestTopic<TComRequestSelected>(QStringLiteral("Selected"));
    RegisterRequestTopic<TComRequestAddToFavorites>(QStringLiteral("AddToSelected"));
    // Adds the texts for the two error codes that belong to these topics, next to the registration
    // of the topics that raise them.
    AddComRequestErrors({{misc::Duplicate, QString::fromUtf8(misc::kDuplicate)},
                         {misc::CoatingNotFound, QString::fromUtf8(misc::kCoatingNotFound)}});
}
