#include "Client/base/SaveFailure.h"

#include "Client/base/ADOSQLDirect.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "platform/firebird/ServerSilence.h"
#include "platform/objectsystem/persist/Errors.h"
#include "platform/objectsystem/persist/Persistence.h"

namespace {

using osys::persist::SaveError;

QString Words(const QString& text) {
    return Localizer().Translate(text, QStringLiteral("SaveFailure"));
}

QString Words(const char* text) {
    return Words(QString::fromUtf8(text));
}

// A statement that met another writer's lock: SQLite busy or locked, Firebird update or lock conflict
// (the codes of the two engines do not overlap).
bool MetAnotherWriter(const platform::sql::SqlError& e) {
    return e.isConflict(platform::sql::Engine::SQLite) || e.isConflict(platform::sql::Engine::Firebird);
}

} // namespace

bool IsReadFailure(const std::exception& e) {
    return dynamic_cast<const platform::sql::SqlError*>(&e) && !dynamic_cast<const SaveError*>(&e);
}

bool IsDatabaseError(const std::exception& e) {
    return dynamic_cast<const platform::sql::SqlError*>(&e) || dynamic_cast<const ESQLDirectError*>(&e) ||
           dynamic_cast<const EDatabaseConnectionError*>(&e);
}

namespace {
// The engine's code a database error keeps; empty for one without any.
QString NativeCodeOf(const std::exception& e) {
    if (const auto* sql = dynamic_cast<const platform::sql::SqlError*>(&e))
        return sql->nativeCode();
    if (const auto* direct = dynamic_cast<const ESQLDirectError*>(&e))
        return direct->NativeCode();
    return {};
}
} // namespace

bool IsRefusedInServerWait(const std::exception& e) {
    if (!IsDatabaseError(e))
        return false;
    // Inside the painting every call to the server is refused, whatever error the caller made of it (a
    // connection that could not be opened has no code).
    return platform::firebird::serverCallsRefused() ||
           NativeCodeOf(e) == QString::number(platform::firebird::kRefusedInServerWaitCode);
}

std::exception_ptr RefusalInServerWait() {
    static const std::exception_ptr refusal = std::make_exception_ptr(
        platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                QString::fromUtf8(platform::firebird::kRefusedInServerWaitReason), {},
                                QString::number(platform::firebird::kRefusedInServerWaitCode)));
    return refusal;
}

namespace {
TUntilUserActs& HandedOn() {
    static TUntilUserActs handed(true);
    return handed;
}
int g_handedOn = 0;
} // namespace

bool DatabaseErrorHandedOn() {
    return HandedOn().On();
}

int DatabaseErrorsHandedOn() {
    return g_handedOn;
}

void NoteDatabaseErrorHandedOn(const std::exception& e) {
    if (!IsDatabaseError(e))
        return;
    ++g_handedOn;
    HandedOn().Set();
}

bool IsLockedDirectFailure(const std::exception& e) {
    const auto* failed = dynamic_cast<const ESQLDirectError*>(&e);
    return failed && MetAnotherWriter(platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                                              failed->Message(), failed->Statement(),
                                                              failed->NativeCode()));
}

bool IsLockedReadFailure(const std::exception& e) {
    const auto* failed = dynamic_cast<const platform::sql::SqlError*>(&e);
    return failed && !dynamic_cast<const SaveError*>(&e) && MetAnotherWriter(*failed);
}

QString ReadFailureText(const std::exception& e, bool connectionLost) {
    if (connectionLost)
        return Words("Данные не прочитаны: соединение с базой данных потеряно.");
    if (IsLockedReadFailure(e))
        return Words("Данные не прочитаны: база данных занята другой программой. Повторите действие, когда "
                     "она освободится.");
    return Words("Данные не прочитаны: база данных не выполнила запрос.");
}

bool TellLockedReadNow() {
    static TUntilUserActs told;
    if (told.On() || EndingAsked())
        return false;
    told.Set();
    return true;
}

QString RefusalReason(const std::exception& e) {
    if (IsReadFailure(e))
        return ReadFailureText(e);
    const auto* refused = dynamic_cast<const SaveError*>(&e);
    if (!refused)
        return QString::fromUtf8(e.what());
    switch (refused->reason()) {
    case SaveError::Reason::Database:
    case SaveError::Reason::External:
        return Words(osys::persist::refusedSaveMessage());
    case SaveError::Reason::InvalidValue:
        return Words("Изменения не сохранены: значение длиннее, чем может хранить база данных.");
    case SaveError::Reason::Conflict:
        return Words("Изменения не сохранены: другой пользователь удалил изменяемые объекты.");
    default:
        // Read only, damaged, lost, partly upgraded: these messages are the program's own already.
        return refused->message();
    }
}

QString EarlierChangesKeptText() {
    return Words("Ранее внесенные изменения еще не записаны в базу данных: они сохранятся, когда база данных "
                 "примет запись. До тех пор новые изменения начать нельзя.");
}

QString FailureText(const std::exception& e, const QString& what) {
    // A read the database did not answer changed nothing: there is nothing to name as not saved.
    if (IsReadFailure(e))
        return ReadFailureText(e);
    if (IsLockedDirectFailure(e))
        return Words(
            "База данных занята другой программой: ничего не изменено. Повторите действие, когда она "
            "освободится.");
    const auto* refused = dynamic_cast<const SaveError*>(&e);
    if (!refused)
        return QString::fromUtf8(e.what());
    QString text = RefusalReason(e);
    if (dynamic_cast<const EEarlierChangesNotSaved*>(&e)) {
        // Nothing of the act was made, and what waits for its write is kept, not taken back.
        return text + QLatin1Char('\n') + EarlierChangesKeptText();
    }
    if (!what.isEmpty())
        text += QLatin1Char('\n') + Words("Не сохранено: %1.").arg(what);
    // A lost connection keeps the edit for the write after the reconnection, another writer's lock for
    // the automatic save once it is let go; any other refusal took it back.
    if (refused->reason() == SaveError::Reason::Locked)
        text += QLatin1Char('\n') + Words("Изменения сохранятся сами, как только база данных освободится.");
    else if (refused->reason() != SaveError::Reason::ConnectionLost)
        text += QLatin1Char('\n') + Words("Внесенные изменения отменены.");
    return text;
}

void ShowCommandFailure(const std::exception& e, const QString& what) {
    // A read another program's lock turned down in an act that has handed a database's refusal on already (a
    // repaint at the press that ran the command met the lock first) is the same failure, not told again; nor
    // noted, so that a refusal handed on to be told after the event is still told.
    if (IsLockedReadFailure(e) && DatabaseErrorHandedOn())
        return;
    NoteDatabaseErrorHandedOn(e);
    // The program is ending: a message box would keep it from it.
    if (EndingAsked())
        return;
    // A save that lost the connection, and a read or a direct statement that failed for any reason other
    // than another writer's lock (the handler tells a lost connection from a refused statement by asking
    // the database).
    if (const auto* refused = dynamic_cast<const SaveError*>(&e);
        ((refused && refused->reason() == SaveError::Reason::ConnectionLost) ||
         (!refused && IsDatabaseError(e) && !IsLockedReadFailure(e) && !IsLockedDirectFailure(e))) &&
        ApplicationExceptionEventBound()) {
        HandleApplicationException(nullptr, e);
        return;
    }
    if (IsLockedReadFailure(e) && !TellLockedReadNow())
        return;
    ShowError(FailureText(e, what));
}

bool RunReadingCommand(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        if (!IsReadFailure(e))
            throw;
        ShowCommandFailure(e);
        return false;
    }
    return true;
}
