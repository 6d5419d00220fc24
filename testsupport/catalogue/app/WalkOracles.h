#pragma once
// What the hostile walk compares after a step: the catalogue file's content as rows, what the catalogue
// window's trees draw, what a message told of a save, and the messages each act of the user's was told.
#include "Client/base/DialogService.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

struct sqlite3;
class QSqlDatabase;
class TfrmClient;

namespace hostile {

// The catalogue's content: each table's rows as text (a blob by its digest), sorted, keyed by table.
// Left out are the tables the program writes on its own, whatever the user does:
// - BOLD_ID, the id counter: ids are reserved in a transaction of their own before a save's, and a
//   save refused afterwards does not give them back;
// - BOLD_TYPE, BOLD_TABLES, VERSION: the structure's bookkeeping, written when a session opens or an
//   upgrade runs, never by an edit.
using TCatalogueRows = QMap<QString, QStringList>;
const QStringList& OwnBookkeepingTables();
// Through the connection (the one that holds the file, while it holds it).
TCatalogueRows CatalogueRows(sqlite3* db);
// Through a read-only connection of its own; empty when the file cannot be read now.
TCatalogueRows CatalogueRows(const QString& file);
// What changed from one reading to the other, a few rows of each table ("-TABLE: row" gone,
// "+TABLE: row" new); empty when nothing did.
QStringList RowsChanged(const TCatalogueRows& before, const TCatalogueRows& after, int perTable = 3);

// What the catalogue window's trees draw: each loaded row of each tree under its shown roots and
// expanded rows, as its path of drawn texts ("btvMaterial: Металлы › Сталь › Сталь 20"), in the order
// drawn. The roots of a tree not yet read are read.
QStringList DrawnTreeRows(TfrmClient* form);
// The lines of the first list that the second lacks and those it has in excess, a few of each.
QStringList LinesChanged(const QStringList& before, const QStringList& after, int most = 6);

// The program's rule of names: no two objects of one kind (a table) with the same name, letter case
// aside, under one parent (its PARTOF; the kind's top level where it has none); materials and sortaments
// (their document too) and instances (their code) are left out, and codification groups, which their
// code tells apart, break it only with the code too. What breaks it, one line for each name held
// twice: "TABLE: «name» under PARTOF 12 (2 rows)" (a codification group's "«name» code «code»"). Read through
// the connection, or (a SQLite file) a read-only connection of its own; a table not read is a line "(TABLE
// not read: why)".
QStringList NamesTwiceUnderOneParent(const QSqlDatabase& db);
QStringList NamesTwiceUnderOneParent(const QString& file);

// Whether a message says that a save was refused: nothing, or the change, was not saved or written,
// or the command or request that would have written was not run.
bool SaveRefusalTold(const QString& text);
// Whether an information message says that something was saved or done with success.
bool SaveSuccessTold(const QString& text);
// Whether a message of a refused save promises that the change is saved by itself later.
bool SaveLaterPromised(const QString& text);

// The program's message boxes answered as the test service answers them, each with the user's act it was
// told in. An act is a click or a key (a modifier alone is none) that reaches one of the program's
// windows while the service lives, a "Да" or "Повторить" that answers a message (the user asked for the
// thing again), or an act the walk marks itself where it gives a command without an event (an action
// triggered, a window ended, a client's request sent).
class TActDialogService : public QObject, public TTestDialogService {
public:
    TActDialogService();
    ~TActDialogService() override;
    void NewAct();
    // The act of each message of MessageTexts(), in order (acts counted from the service's start).
    const QList<int>& MessageActs() const { return messageActs_; }
    // Forgets what was asked (TTestDialogService::Clear) and the acts of the messages.
    void Clear();
    int ExecuteDialog(const TDialogRec& rec) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int act_ = 0;
    QList<int> messageActs_;
    // The press last counted, until its release: Qt hands a click or key that a widget leaves to each
    // parent in turn.
    QString lastStep_;
};
// The messages told more than once within one act, one line each: "«text» ×N in one act". texts and acts
// run in step (TActDialogService's MessageTexts() and MessageActs()).
QStringList ToldTwiceInOneAct(const QStringList& texts, const QList<int>& acts);

} // namespace hostile
