#include "Client/core/upgrade/Patches.h"

#include "Client/base/Localization.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/sql/ReadWait.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/sql/SqlEngine.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <typeinfo>

namespace {

QHash<QString, TPatchClass>& Registry() {
    static QHash<QString, TPatchClass> registry;
    return registry;
}

void Flatten(const TPatchItem& item, QList<TPatchItem*>& out) {
    for (int i = 0; i < item.Count(); ++i) {
        out.append(item.Child(i));
        Flatten(*item.Child(i), out);
    }
}

template <class T> T* NearestAncestor(TPatchItem* item) {
    for (TPatchItem* p = item ? item->Parent() : nullptr; p; p = p->Parent()) {
        if (auto* found = dynamic_cast<T*>(p))
            return found;
    }
    return nullptr;
}

// The nearest ancestor that is exactly a version node (not a descendant class of it).
TPatchVersion* VersionNodeOf(TPatchItem* item) {
    for (TPatchItem* p = item ? item->Parent() : nullptr; p; p = p->Parent()) {
        if (typeid(*p) == typeid(TPatchVersion))
            return static_cast<TPatchVersion*>(p);
    }
    return nullptr;
}

QString ErrorText(const std::exception& e) {
    if (auto* patchError = dynamic_cast<const EPatchError*>(&e))
        return patchError->Message();
    if (auto* sqlError = dynamic_cast<const ESQLDirectError*>(&e))
        return QString::fromStdString(sqlError->what());
    return QString::fromUtf8(e.what());
}

} // namespace

QString StatementPurpose(const QString& statement) {
    struct Kind {
        const char* pattern;
        const char* purpose;
    };
    // The capture is the table (or index, or view) the statement names.
    static const Kind kinds[] = {
        {R"re(^\s*INSERT\s+INTO\s+"?(\w+))re", "запись новых строк в таблицу %1"},
        {R"re(^\s*UPDATE\s+"?(\w+))re", "изменение строк таблицы %1"},
        {R"re(^\s*DELETE\s+FROM\s+"?(\w+))re", "удаление строк таблицы %1"},
        {R"re(^\s*CREATE\s+TABLE\s+"?(\w+))re", "создание таблицы %1"},
        {R"re(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+"?\w+"?\s+ON\s+"?(\w+))re", "создание индекса таблицы %1"},
        {R"re(^\s*CREATE\s+VIEW\s+"?(\w+))re", "создание представления %1"},
        {R"re(^\s*ALTER\s+TABLE\s+"?(\w+)"?\s+ADD)re", "добавление столбца в таблицу %1"},
        {R"re(^\s*ALTER\s+TABLE\s+"?(\w+)"?\s+DROP)re", "удаление столбца таблицы %1"},
        {R"re(^\s*ALTER\s+TABLE\s+"?(\w+))re", "изменение столбца таблицы %1"},
        {R"re(^\s*DROP\s+TABLE\s+"?(\w+))re", "удаление таблицы %1"},
        {R"re(^\s*DROP\s+INDEX\s+"?(\w+))re", "удаление индекса %1"},
        {R"re(^\s*DROP\s+VIEW\s+"?(\w+))re", "удаление представления %1"},
    };
    for (const Kind& kind : kinds) {
        const QRegularExpression re(QString::fromLatin1(kind.pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(statement);
        if (m.hasMatch())
            return LocalizeString(QString::fromUtf8(kind.purpose)).arg(m.captured(1).toUpper());
    }
    return LocalizeString(QStringLiteral("изменение структуры каталога"));
}

EPatchRefusal::EPatchRefusal(const QString& statement, const QString& error)
    : EPatchError(LocalizeString(QStringLiteral("База данных отказала в команде обновления (%1): %2\n"
                                                "Шаг обновления не выполнен, всё сделанное им отменено.\n%3"))
                      .arg(StatementPurpose(statement), error.trimmed(), statement)),
      statement_(statement) {}

EPatchError TransactionEndedError(const QString& error) {
    QString text = LocalizeString(
        QStringLiteral("База данных прервала транзакцию шага обновления (например, диск заполнен): шаг не "
                       "выполнен, всё сделанное им отменено."));
    if (!error.trimmed().isEmpty())
        text += QLatin1Char('\n') + error.trimmed();
    return EPatchError(text);
}

void RegisterPatchClass(const TPatchClass& patchClass) {
    Registry().insert(patchClass.Name, patchClass);
}

const TPatchClass* FindPatchClass(const QString& name) {
    auto it = Registry().constFind(name);
    return it == Registry().constEnd() ? nullptr : &it.value();
}

// --- tree ---

TPatchItem::~TPatchItem() = default;

TPatchItem* TPatchItem::AddChild(std::unique_ptr<TPatchItem> item) {
    item->parent_ = this;
    children_.push_back(std::move(item));
    return children_.back().get();
}

TPatchGroup* TPatchGroup::AddGroup(const QString& caption) {
    return static_cast<TPatchGroup*>(AddChild(std::make_unique<TPatchGroup>(caption)));
}

TPatchProxy* TPatchGroup::AddPatch(const TPatchClass& patchClass) {
    return static_cast<TPatchProxy*>(AddChild(std::make_unique<TPatchProxy>(patchClass, this)));
}

TPatchProxy* TPatchGroup::AddPatch(const QString& className) {
    const TPatchClass* patchClass = FindPatchClass(className);
    if (!patchClass)
        throw EPatchError(
            LocalizeString(QStringLiteral("Неизвестный класс обновления: \"%1\"")).arg(className));
    return AddPatch(*patchClass);
}

TPatchVersion* TCustomPatcher::AddVersion(const QString& caption, const QString& label) {
    return static_cast<TPatchVersion*>(AddChild(std::make_unique<TPatchVersion>(caption, label)));
}

// --- patch ---

TCustomPatcher* TCustomPatch::GetPatcher() const {
    return NearestAncestor<TCustomPatcher>(&proxy_);
}

TPatchVersion* TCustomPatch::GetVersionNode() const {
    return VersionNodeOf(&proxy_);
}

ICustomTracerPtr TCustomPatch::GetTracer() const {
    TCustomPatcher* patcher = GetPatcher();
    return patcher ? patcher->Tracer() : nullptr;
}

void TCustomPatch::ProgressStart(int maximum) {
    if (controller_)
        controller_->ProgressStart(*this, maximum);
}

void TCustomPatch::ProgressStep(int position) {
    if (controller_)
        controller_->ProgressStep(*this, position);
}

void TCustomPatch::ProgressEnd() {
    if (controller_)
        controller_->ProgressEnd(*this);
}

void TCustomPatch::ShowStatus(const QString& text) {
    if (controller_)
        controller_->ShowStatus(this, text);
}

void TCustomPatch::SetState(quint8 state) {
    if (proxy_.state_ == state)
        return;
    proxy_.state_ = state;
    if (controller_)
        controller_->StateChanged(*this);
}

// --- patcher ---

QList<TPatchItem*> TCustomPatcher::Children() const {
    QList<TPatchItem*> result;
    for (int i = 0; i < Count(); ++i)
        result.append(Child(i));
    return result;
}

TPatchItem* TCustomPatcher::FindByName(const QList<TPatchItem*>& items, const QString& name, bool recursive) {
    for (TPatchItem* item : items) {
        if (item->GetName() == name)
            return item;
        if (recursive && item->Count() > 0) {
            QList<TPatchItem*> children;
            for (int i = 0; i < item->Count(); ++i)
                children.append(item->Child(i));
            if (TPatchItem* found = FindByName(children, name, true))
                return found;
        }
    }
    return nullptr;
}

bool TCustomPatcher::Prepare() {
    storedVersion_ = ReadVersion();
    QString hash = ReadHash();
    BuildTree(storedVersion_, hash);
    flat_.clear();
    Flatten(*this, flat_);

    int startIndex = -1;
    const int position = hash.isEmpty() ? -1 : ReadPosition();
    TPatchItem* start = nullptr;
    if (position >= 0 && position < flat_.size() && dynamic_cast<TPatchProxy*>(flat_[position]) &&
        flat_[position]->GetName() == hash)
        startIndex = position;
    else
        start = FindByName(Children(), hash, true);
    if (!start && startIndex < 0)
        start = FindByName(Children(), storedVersion_, true);
    if (!start && startIndex < 0)
        return false;

    auto labelOf = [](TPatchItem* item) {
        TPatchVersion* node = VersionNodeOf(item);
        return node ? node->Label() : QString();
    };
    if (startIndex >= 0) {
        // the stored position named the entry
    } else if (auto* proxy = dynamic_cast<TPatchProxy*>(start)) {
        for (int i = 0; i < flat_.size(); ++i) {
            auto* p = dynamic_cast<TPatchProxy*>(flat_[i]);
            if (p && p->GetName() == proxy->GetName() && labelOf(p) == storedVersion_) {
                startIndex = i;
                break;
            }
        }
    } else if (typeid(*start) == typeid(TPatchVersion)) {
        const QString label = static_cast<TPatchVersion*>(start)->Label();
        for (int i = 0; i < flat_.size(); ++i) {
            auto* p = dynamic_cast<TPatchProxy*>(flat_[i]);
            if (p && labelOf(p) == label) {
                startIndex = i - 1;
                break;
            }
        }
    }

    executeList_.clear();
    shown_.clear();
    for (int i = startIndex + 1; i < flat_.size(); ++i) {
        if (auto* p = dynamic_cast<TPatchProxy*>(flat_[i]))
            executeList_.append(p);
        if (flat_[i]->IsVisible())
            shown_.append(flat_[i]);
    }
    if (!shown_.isEmpty() && startIndex + 1 < flat_.size()) {
        // The ancestors of the first item after the start, root first, so the dialog can hang it in.
        QList<TPatchItem*> ancestors;
        for (TPatchItem* p = flat_[startIndex + 1]->Parent(); p && p != this; p = p->Parent())
            ancestors.prepend(p);
        ancestors.prepend(this);
        shown_ = ancestors + shown_;
    }
    remaining_ = int(executeList_.size());
    return true;
}

void TCustomPatcher::Fault(TPatchFaultPoint point, const TCustomPatch& patch) const {
    if (injector_)
        injector_->At(point, patch);
}

bool TCustomPatcher::RunPatch(TCustomPatch& patch) {
    if (patch.State() != TPatchProxy::psPending)
        return false;
    const QString name = patch.ClassName();
    const bool repeat = executedNames_.contains(name) && (patch.GetOptions() & poRepeatable) == 0;
    if (!repeat)
        executedNames_.append(name);

    // Every path out of a patch either commits it or rolls it back: work left in an open transaction
    // would be written by whatever commits next. A failure to store the progress or to commit is the
    // patch's failure, so the run never goes on over work that did not reach the database.
    bool committed = false;
    // The trace names the patch once: when it ran, its caption is there before its error.
    bool captioned = false;
    try {
        BeforePatch(patch);
        if (repeat) {
            // Ran already in this run: only its progress is recorded.
            patch.SetState(TPatchProxy::psDone);
            CheckPatchTransaction(patch);
            StoreProgress(patch);
        } else if (patch.IsNeeded()) {
            patch.SetState(TPatchProxy::psRunning);
            Trace(patch.GetCaption());
            captioned = true;
            if (patch.Execute()) {
                patch.SetState(TPatchProxy::psDone);
                // The progress goes into the patch's own transaction, never after it ended.
                CheckPatchTransaction(patch);
                StoreProgress(patch);
            }
        } else {
            patch.SetState(TPatchProxy::psDone);
        }
        if (patch.State() == TPatchProxy::psDone) {
            Fault(TPatchFaultPoint::BeforeCommit, patch);
            CommitPatch(patch);
            committed = true;
            Fault(TPatchFaultPoint::AfterCommit, patch);
        } else {
            RollbackPatch(patch);
            if (patch.GetOptions() & poTolerateFailure)
                patch.SetState(TPatchProxy::psDone);
            Trace(QStringLiteral("RollbackTransaction"));
        }
        Trace(QStringLiteral("Ok"));
    } catch (const std::exception& e) {
        Trace(captioned ? ErrorText(e) : QStringLiteral("%1\n%2").arg(patch.GetCaption(), ErrorText(e)));
        if (!committed) {
            patch.SetState(TPatchProxy::psRunning);
            try {
                RollbackPatch(patch);
            } catch (const std::exception& rollbackError) {
                Trace(ErrorText(rollbackError));
            }
        }
        return false;
    }
    return patch.State() == TPatchProxy::psDone;
}

void TCustomPatcher::Execute(IPatcherController* controller) {
    success_ = true;
    if (tracer_)
        tracer_->PushContext(QStringLiteral("PATCHER"));
    bool stopped = false;
    try {
        BeforeRun();
        for (TPatchProxy* proxy : std::as_const(executeList_)) {
            std::unique_ptr<TCustomPatch> patch = proxy->PatchClass().Create(*proxy);
            patch->SetController(controller);
            success_ = RunPatch(*patch);
            controller = patch->Controller();
            const bool stop = injector_ && injector_->StopAfter(*patch);
            patch.reset();
            --remaining_;
            stopped = stop;
            if (!success_ || stop)
                break;
        }
        // A run ended early (the program closed) is not complete: AfterRun waits for the next one.
        if (success_ && !stopped)
            AfterRun();
    } catch (const std::exception& e) {
        // BeforeRun or AfterRun failed: the run failed.
        Trace(ErrorText(e));
        success_ = false;
    }
    if (tracer_)
        tracer_->PopContext();
    if (executed_)
        executed_(success_ && !stopped);
    if (tracer_ && !success_ && !unattended_)
        tracer_->Show();
}

void TCustomPatcher::Run(IPatcherController* controller) {
    controller_ = controller;
    if (tracer_)
        tracer_->TraceDateTime(QDateTime::currentDateTime());
    if (!shown_.isEmpty() && controller_)
        controller_->Show(*this);
    else if (HasWork())
        Execute(nullptr);
}

void TCustomPatcher::Trace(const QString& text) const {
    if (tracer_)
        tracer_->Trace(text);
}

void TCustomPatcher::ShowStatus(const QString& text) const {
    if (controller_)
        controller_->ShowStatus(nullptr, text);
}

// --- ADO ---

TADOConnectionPatch::TADOConnectionPatch(TPatchProxy& proxy)
    : TCustomPatch(proxy), editor_(TADOConnectionPatch::CreateEditor()) {}

TADOConnectionPatch::~TADOConnectionPatch() = default;

std::unique_ptr<TADOConnectionEditor> TADOConnectionPatch::CreateEditor() const {
    return std::make_unique<TADOConnectionEditor>();
}

void TADOConnectionPatch::ReplaceEditor(std::unique_ptr<TADOConnectionEditor> editor) {
    editor_ = std::move(editor);
}

bool TADOConnectionPatch::ExecSQL(const QString& statement) {
    return editor_->ExecSQLFor(ClassName(), statement);
}

bool TADOConnectionPatcher::IsFirebird() const {
    return connection_.isValid() && connection_.driverName() == QLatin1String("QIBASE");
}

void TADOConnectionPatcher::Open() {
    if (!connection_.isOpen() && !connection_.open())
        throw EPatchError(connection_.lastError().text());
}

void TADOConnectionPatcher::Begin() {
    if (platform::sql::engineOf(connection_) != platform::sql::Engine::SQLite) {
        if (!connection_.transaction())
            throw EPatchError(connection_.lastError().text());
        return;
    }
    // SQLite's ordinary transaction takes the write lock at its first write: a patch that has read by
    // then and meets another program's write is refused at once, SQLite never waiting there (it could
    // wait for a program that waits for it). The patch takes the write lock as it begins instead, where
    // another program's write is waited for, with the program's wait for other writers.
    try {
        platform::sql::waitingForOthers(
            connection_, platform::sql::Engine::SQLite, otherWriterWait_,
            [&](bool) { platform::sql::exec(connection_, QStringLiteral("BEGIN IMMEDIATE")); });
    } catch (const platform::sql::SqlError& e) {
        if (e.isConflict(platform::sql::Engine::SQLite))
            throw EPatchError(LocalizeString(QStringLiteral(
                "База данных занята другой программой: шаг обновления не выполнен, ничего не изменено. "
                "Повторите обновление позже.")));
        throw EPatchError(e.message());
    }
}

void TADOConnectionPatcher::EnsurePendingTable() {
    TADOConnectionEditor probe(connection_);
    if (probe.TableExists(PendingTable()))
        return;
    QSqlQuery q(connection_);
    if (!q.exec(QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL, KIND CHAR(1), STATEMENT VARCHAR(2000))")
                    .arg(PendingTable())))
        throw EPatchError(q.lastError().text());
}

// A note of schema work; inside the patch's transaction it goes with the patch's data.
void TADOConnectionPatcher::Note(const QString& kind, const QString& statement) {
    QSqlQuery q(connection_);
    q.prepare(QStringLiteral(
                  "INSERT INTO %1 (ID, KIND, STATEMENT) VALUES ((SELECT COALESCE(MAX(ID), 0) + 1 FROM %1), "
                  "?, ?)")
                  .arg(PendingTable()));
    q.addBindValue(kind);
    q.addBindValue(statement);
    if (!q.exec())
        throw EPatchError(q.lastError().text());
}

bool TADOConnectionPatcher::RunAddition(TADOConnectionEditor& editor, const QString& statement,
                                        const QString& undo) {
    // The transaction cannot see what is committed after it began: it is ended, the addition committed
    // on its own, and the patch's statements so far run again in a new transaction.
    if (!connection_.rollback())
        throw EPatchError(connection_.lastError().text());
    bool ok;
    {
        QSqlQuery q(connection_);
        ok = q.exec(statement);
        if (!ok)
            editor.OnError(sender_, statement, q.lastError().text());
    }
    if (ok && !undo.isEmpty()) {
        additionsUndo_.append(undo);
        Note(QStringLiteral("U"), undo);
    }
    Begin();
    for (const Statement& s : std::as_const(written_)) {
        QSqlQuery q(connection_);
        if (!q.prepare(s.Text))
            throw EPatchError(QStringLiteral("%1\n%2").arg(s.Text, q.lastError().text()));
        BindADOParams(q, s.Params, s.Values);
        if (!q.exec())
            throw EPatchError(QStringLiteral("%1\n%2").arg(s.Text, q.lastError().text()));
    }
    return ok;
}

bool TADOConnectionPatcher::NoteRemoval(TADOConnectionEditor& editor, const QString& statement) {
    // Through the editor, so that the note runs again after a later addition like any data statement.
    return editor.ExecSQLWithParams(
        sender_,
        QStringLiteral(
            "INSERT INTO %1 (ID, KIND, STATEMENT) VALUES ((SELECT COALESCE(MAX(ID), 0) + 1 FROM %1), "
            "'R', :STATEMENT)")
            .arg(PendingTable()),
        {{QStringLiteral("STATEMENT"), ftString}}, {statement});
}

void TADOConnectionPatcher::FinishPendingWork() {
    if (!IsFirebird())
        return;
    TADOConnectionEditor probe(connection_);
    if (!probe.TableExists(PendingTable()))
        return;
    struct PendingNote {
        int id;
        QString kind, statement;
    };
    QList<PendingNote> notes;
    {
        QSqlQuery q(connection_);
        // An uncommitted patch leaves only "U" notes (its "R" notes went with its transaction), a
        // committed one only "R" notes (its commit deleted the "U" ones). Additions go last first.
        if (!q.exec(QStringLiteral("SELECT ID, KIND, STATEMENT FROM %1 ORDER BY ID").arg(PendingTable())))
            throw EPatchError(q.lastError().text());
        while (q.next()) {
            const PendingNote note{q.value(0).toInt(), q.value(1).toString().trimmed(),
                                   q.value(2).toString()};
            if (note.kind == QLatin1String("U"))
                notes.prepend(note);
            else
                notes.append(note);
        }
    }
    for (const PendingNote& note : notes) {
        QSqlQuery run(connection_);
        // Work that ran before the program was cut off, but whose note stayed, is refused now: nothing
        // is left to do, so the note goes all the same. Any other refusal keeps the note and fails.
        if (!run.exec(note.statement)) {
            const QString error = run.lastError().text();
            const bool done = error.contains(QLatin1String("not found"), Qt::CaseInsensitive) ||
                              error.contains(QLatin1String("does not exist"), Qt::CaseInsensitive) ||
                              error.contains(QLatin1String("unknown"), Qt::CaseInsensitive);
            if (!done)
                throw EPatchError(QStringLiteral("%1\n%2").arg(note.statement, error));
        }
        QSqlQuery del(connection_);
        del.prepare(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(PendingTable()));
        del.addBindValue(note.id);
        if (!del.exec())
            throw EPatchError(del.lastError().text());
    }
}

void TADOConnectionPatcher::BeforeRun() {
    Open();
    FinishPendingWork();
}

void TADOConnectionPatcher::BeforePatch(TCustomPatch& patch) {
    Open();
    auto& adoPatch = dynamic_cast<TADOConnectionPatch&>(patch);
    adoPatch.SetConnection(connection_);
    additionsUndo_.clear();
    written_.clear();
    sender_ = patch.ClassName();
    TADOConnectionEditor& editor = adoPatch.Editor();
    // A refused statement ends the patch: going on would store as done a step that did not happen
    // (rows not copied, then their table dropped), and on some engines the refusal has already ended
    // the transaction, so what follows would be written for good outside it. The patch is rolled back
    // whole and the run fails with the statement's purpose (RunPatch traces it, the errors file lists
    // it). The schema procedures tolerate by name the few refusals that change nothing.
    editor.SetErrorSink([this](const QString& text) { Trace(text); });
    editor.SetRefusalHandler([](const QString&, const QString& statement, const QString& error) {
        throw EPatchRefusal(statement, error);
    });
    // A test's fault switch refuses the upgrade's statements as it does the saves'.
    editor.SetStatementGate([](const QString& statement) {
        try {
            osys::persist::faults::check(statement);
        } catch (const platform::sql::SqlError& e) {
            return e.message();
        }
        return QString();
    });
    if (IsFirebird()) {
        EnsurePendingTable();
        editor.SetStatementSink(
            [this](const QString& statement, const QList<TADOParamDesc>& params, const QVariantList& values) {
                written_.append({statement, params, values});
            });
        editor.SetSchemaChangeRouter(
            [this, &editor](TSchemaChangeKind kind, const QString& statement, const QString& undo) {
                if (kind == TSchemaChangeKind::Removal)
                    return NoteRemoval(editor, statement);
                return RunAddition(editor, statement, undo);
            });
    }
    Begin();
}

void TADOConnectionPatcher::EndPatchMode(TCustomPatch& patch) {
    TADOConnectionEditor& editor = static_cast<TADOConnectionPatch&>(patch).Editor();
    editor.SetRefusalHandler({});
    editor.SetStatementGate({});
    editor.SetSchemaChangeRouter({});
    editor.SetStatementSink({});
    written_.clear();
}

void TADOConnectionPatcher::CheckPatchTransaction(TCustomPatch&) {
    // SQLite rolls the whole transaction back on its own after some refusals (a full disk, no memory)
    // and runs the statements after it each in a transaction of its own: nothing of the patch may be
    // committed then, its progress least of all. The other engines keep the transaction until the
    // commit, whose refusal fails the patch.
    if (!platform::sql::sqliteTransactionOpen(connection_))
        throw TransactionEndedError();
}

void TADOConnectionPatcher::CommitPatch(TCustomPatch& patch) {
    CheckPatchTransaction(patch);
    if (IsFirebird()) {
        // The additions stay with the patch: their notes go in its transaction.
        QSqlQuery q(connection_);
        if (!q.exec(QStringLiteral("DELETE FROM %1 WHERE KIND = 'U'").arg(PendingTable())))
            throw EPatchError(q.lastError().text());
    }
    if (!connection_.commit())
        throw TransactionEndedError(connection_.lastError().text());
    additionsUndo_.clear();
    EndPatchMode(patch);
    // The removals the patch noted; the patch counts as done from here on, and a cut-off run finishes
    // them at its next start.
    FinishPendingWork();
}

void TADOConnectionPatcher::RollbackPatch(TCustomPatch& patch) {
    EndPatchMode(patch);
    QString error;
    // A SQLite transaction that never began (another program kept the file past the wait) or that SQLite
    // ended itself has nothing to roll back.
    if (connection_.isOpen() && platform::sql::sqliteTransactionOpen(connection_) && !connection_.rollback())
        error = connection_.lastError().text();
    if (IsFirebird() && !additionsUndo_.isEmpty()) {
        // The additions were committed on their own; they hold nothing the rollback kept, so they go
        // too, with their notes.
        for (auto it = additionsUndo_.crbegin(); it != additionsUndo_.crend(); ++it) {
            QSqlQuery q(connection_);
            if (!q.exec(*it))
                Trace(QStringLiteral("%1\n%2").arg(*it, q.lastError().text()));
        }
        QSqlQuery q(connection_);
        if (!q.exec(QStringLiteral("DELETE FROM %1 WHERE KIND = 'U'").arg(PendingTable())))
            Trace(q.lastError().text());
    }
    additionsUndo_.clear();
    if (!error.isEmpty())
        throw EPatchError(error);
}
