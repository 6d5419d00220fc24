/*
 * Takes readings that a walk through the program compares after a step: the rows of the catalogue
 * file, the lines its trees draw, and names held twice under one parent. The readings are lists of
 * text, so a plain line comparison shows what changed, and a table that could not be read leaves a
 * line in brackets rather than looking empty. Message texts are judged by their wording. The
 * dialog service counts the user's acts from input events and notes the act of each message, and
 * those two lists in step are what the check for repeated messages takes.
 */
#include "testsupport/catalogue/app/WalkOracles.h"

#include "Client/catalogue/mainwindow/CatalogueTrees.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "testsupport/ui/DrawnText.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

namespace hostile {

const QStringList& OwnBookkeepingTables() {
    static const QStringList tables{QStringLiteral("BOLD_ID"), QStringLiteral("BOLD_TYPE"),
                                    QStringLiteral("BOLD_TABLES"), QStringLiteral("VERSION")};
    return tables;
}

namespace {

// Turns one value into text that can be compared. NULL gets a sign of its own, so it differs from
// an empty string. The type is asked before the value is read, because reading it as text may
// convert it and leave the type undefined.
QString ColumnText(sqlite3_stmt* q, int column) {
    switch (sqlite3_column_type(q, column)) {
    case SQLITE_NULL:
        return QStringLiteral("∅");
    case SQLITE_BLOB: {
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(q, column)),
                               sqlite3_column_bytes(q, column));
        // Twelve hex digits of the digest are enough to show that a blob changed while the line
        // stays short.
        return QStringLiteral("blob:") +
               QString::fromLatin1(
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12));
    }
    default:
        // Numbers arrive as the text SQLite makes of them. Both calls ask for the UTF-8 form, so
        // pointer and length agree whichever is evaluated first.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, column)),
                                 sqlite3_column_bytes(q, column));
    }
}

// Reads the first column of a query. A statement that does not prepare gives an empty list, and
// finalizing the null statement it leaves is harmless.
QStringList Column(sqlite3* db, const char* sql) {
    QStringList values;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW)
            values << ColumnText(q, 0);
    sqlite3_finalize(q);
    return values;
}

} // namespace

TCatalogueRows CatalogueRows(sqlite3* db) {
    TCatalogueRows rows;
    if (!db)
        return rows;
    const QStringList tables =
        Column(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    for (const QString& table : tables) {
        // Letter case is ignored because SQLite ignores it in table names too.
        if (OwnBookkeepingTables().contains(table, Qt::CaseInsensitive))
            continue;
        // The entry is made before reading, so an empty table is still present with an empty list.
        QStringList& lines = rows[table];
        sqlite3_stmt* q = nullptr;
        const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\"").arg(table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &q, nullptr) != SQLITE_OK) {
            // The message is taken before finalize, since a later call on the connection may
            // replace it.
            lines << QStringLiteral("(not read: %1)").arg(QString::fromUtf8(sqlite3_errmsg(db)));
            sqlite3_finalize(q);
            continue;
        }
        int step = SQLITE_ROW;
        // The last result is kept, because the loop ends both at the end of the rows and on an
        // error; only SQLITE_DONE means that the table was read whole.
        while ((step = sqlite3_step(q)) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(q); ++c)
                values << ColumnText(q, c);
            lines << values.join(QLatin1Char('|'));
        }
        if (step != SQLITE_DONE)
            lines << QStringLiteral("(not read whole: %1)").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(q);
        // A SELECT without ORDER BY promises no order, so unsorted rows could look changed when
        // nothing was written.
        lines.sort();
    }
    return rows;
}

TCatalogueRows CatalogueRows(const QString& file) {
    sqlite3* db = nullptr;
    TCatalogueRows rows;
    // Opened read-only, a missing file is an error and is not created.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // A writer of the program may be in the middle of its commit: its lock is waited for a while.
        sqlite3_busy_timeout(db, 5000);
        rows = CatalogueRows(db);
    }
    // A failed open usually still hands out a handle that has to be closed, and closing null does
    // nothing.
    sqlite3_close_v2(db);
    return rows;
}

QStringList LinesChanged(const QStringList& before, const QStringList& after, int most) {
    QStringList changes;
    const QSet<QString> had(before.begin(), before.end());
    const QSet<QString> has(after.begin(), after.end());
    int gone = 0;
    int added = 0;
    for (const QString& line : before)
        if (!has.contains(line) && gone++ < most)
            changes << QStringLiteral("-") + line;
    for (const QString& line : after)
        if (!had.contains(line) && added++ < most)
            changes << QStringLiteral("+") + line;
    if (gone > most || added > most)
        changes << QStringLiteral("(%1 gone, %2 new in all)").arg(gone).arg(added);
    // The same lines in another order.
    if (changes.isEmpty() && before != after)
        changes << QStringLiteral("(the same lines in another order)");
    return changes;
}

QStringList RowsChanged(const TCatalogueRows& before, const TCatalogueRows& after, int perTable) {
    QStringList changes;
    // Names come from both readings, so a table found in only one of them is compared with an
    // empty list and its rows show as all gone or all new.
    QStringList tables = before.keys() + after.keys();
    tables.removeDuplicates();
    tables.sort();
    for (const QString& table : tables) {
        if (before.value(table) == after.value(table))
            continue;
        // The sign moves in front of the table: "-12|x" of MATERIAL becomes "-MATERIAL: 12|x". A
        // line that starts with a bracket is a summary, since listed rows start with their sign,
        // and it gets the table name alone.
        for (const QString& line : LinesChanged(before.value(table), after.value(table), perTable))
            changes << (line.startsWith(QLatin1Char('('))
                            ? QStringLiteral("%1: %2").arg(table, line)
                            : QStringLiteral("%1%2: %3").arg(line.left(1), table, line.mid(1)));
    }
    return changes;
}

namespace {

// Caps on what one reading of the trees walks: a tree that has run away is reported, not walked.
constexpr int kMostRows = 5000;
// Roots are depth 0 and a row is entered only while its depth is below 32, so the deepest rows
// read are at depth 32.
constexpr int kMostDepth = 32;

void DrawnRows(TcxBoldTreeView* view, const QModelIndex& parent, const QString& path, int depth,
               QStringList& out) {
    QAbstractItemModel* model = view->model();
    // A model that loads lazily may report no rows until it is asked to fetch them.
    if (model->canFetchMore(parent))
        model->fetchMore(parent);
    for (int r = 0; r < model->rowCount(parent); ++r) {
        // The list is shared by all the trees, so the cap counts their rows together. Once it is
        // reached, each level still open and each later tree adds this notice at its next row and
        // stops.
        if (out.size() >= kMostRows) {
            out << QStringLiteral("(more than %1 rows)").arg(kMostRows);
            return;
        }
        if (view->isRowHidden(r, parent))
            continue;
        QStringList cells;
        for (int c = 0; c < model->columnCount(parent); ++c)
            if (!view->isColumnHidden(c))
                cells << testsupport::DrawnCellText(view, model->index(r, c, parent));
        // The whole path is handed down to the children, so equal texts under different parents
        // remain different lines.
        const QString row = path + cells.join(QStringLiteral(" | "));
        out << row;
        // In a tree view the expanded state and the children belong to the first column's index.
        const QModelIndex index = model->index(r, 0, parent);
        if (depth < kMostDepth && view->isExpanded(index))
            DrawnRows(view, index, row + QStringLiteral(" › "), depth + 1, out);
    }
}

} // namespace

QStringList DrawnTreeRows(TfrmClient* form) {
    QStringList rows;
    if (!form)
        return rows;
    // A declared tree that the form does not have, or that has no model, is passed over.
    for (const TCatalogueTreeDeclaration& declaration : CatalogueTrees())
        if (TcxBoldTreeView* tree = form->Tree(declaration.name); tree && tree->model())
            DrawnRows(tree, {}, declaration.name + QStringLiteral(": "), 0, rows);
    return rows;
}

// Looks at each table that has both a NAME and a PARTOF column, counts its rows by parent and type
// on one side and by name and code on the other, and reports each pair counted more than once.
QStringList NamesTwiceUnderOneParent(const QSqlDatabase& db) {
    // Materials and sortaments are told apart by their document as well, instances by their code.
    static const QStringList byMoreThanName{QStringLiteral("MATERIAL"), QStringLiteral("SORTAMENT"),
                                            QStringLiteral("SORTAMENTEX")};
    // Codification groups are one sibling each by their code (trimmed, letter case aside), which the
    // group wizard keeps unique; two siblings may share a name.
    static const QStringList byCode{QStringLiteral("CODIFICATIONGROUP")};
    QStringList twice;
    for (const QString& table : db.tables(QSql::Tables)) {
        if (byMoreThanName.contains(table, Qt::CaseInsensitive))
            continue;
        const QSqlRecord record = db.record(table);
        const int name = record.indexOf(QStringLiteral("NAME"));
        const int parent = record.indexOf(QStringLiteral("PARTOF"));
        if (name < 0 || parent < 0)
            continue;
        // A table that holds several kinds tells them apart by their type.
        const int type = record.indexOf(QStringLiteral("BOLD_TYPE"));
        const int code =
            byCode.contains(table, Qt::CaseInsensitive) ? record.indexOf(QStringLiteral("CODE")) : -1;
        // A column the table lacks is selected as the constant 0, so the four results keep their
        // positions: parent, name, type, code.
        const auto column = [&record](int index) {
            return index < 0 ? QStringLiteral("0") : QStringLiteral("\"%1\"").arg(record.fieldName(index));
        };
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT \"%1\", \"%2\", %3, %4 FROM \"%5\"")
                        .arg(record.fieldName(parent), record.fieldName(name), column(type), column(code),
                             table))) {
            twice << QStringLiteral("(%1 not read: %2)").arg(table, q.lastError().text());
            continue;
        }
        QMap<QPair<QString, QString>, int> seen;
        while (q.next()) {
            const QVariant under = q.value(0);
            // A parent that is null, zero or negative counts as the top level. PARTOF 12 with type
            // 7 gives the key "12 type 7", so objects of different types under one parent do not
            // clash.
            const QString key =
                (under.isNull() || under.toLongLong() <= 0 ? QStringLiteral("top") : under.toString()) +
                (type < 0 ? QString() : QStringLiteral(" type ") + q.value(2).toString());
            const QString named = q.value(1).toString().trimmed();
            // Blank names are not counted. The code is joined on with a closing and an opening
            // quote, because the report puts one pair around the whole key: name "a" with code "1"
            // prints as «a» code «1».
            if (!named.isEmpty())
                ++seen[{key, named.toLower() + (code < 0 ? QString()
                                                         : QStringLiteral("» code «") +
                                                               q.value(3).toString().trimmed().toLower())}];
        }
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value() > 1)
                twice << QStringLiteral("%1: «%2» under %3 (%4 rows)")
                             .arg(table, it.key().second,
                                  it.key().first.startsWith(QStringLiteral("top"))
                                      ? QStringLiteral("the ") + it.key().first
                                      : QStringLiteral("PARTOF ") + it.key().first)
                             .arg(it.value());
    }
    return twice;
}

QStringList NamesTwiceUnderOneParent(const QString& file) {
    // Each call gets a connection name of its own, since adding a connection under a name in use
    // replaces the earlier one.
    static int made = 0;
    const QString name = QStringLiteral("walk_oracles_names_%1").arg(++made);
    QStringList twice;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // A writer of the program may be in the middle of its commit: its lock is waited for a while.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open())
            twice = NamesTwiceUnderOneParent(db);
        else
            twice << QStringLiteral("(not read: %1)").arg(db.lastError().text());
        db.close();
    }
    // Qt requires that no QSqlDatabase object of the connection is alive when it is removed; the
    // inner block has ended the life of db by now.
    QSqlDatabase::removeDatabase(name);
    return twice;
}

namespace {

// A word that begins after a non-letter (Cyrillic letters are no word characters to \b here).
QString Word(const QString& stem) {
    // The character before the stem must be the start of the text or no letter, so a stem in the
    // middle of a longer word does not match.
    return QStringLiteral("(?:^|[^\\p{L}])") + stem;
}

} // namespace

bool SaveRefusalTold(const QString& text) {
    // The first stems are left open at the end, so "не сохранено" and "не сохранены" both match,
    // and any run of white space, a line break too, may stand between the words.
    static const QRegularExpression refusal(
        Word(QStringLiteral("не\\s+(?:сохран|записан|выполнен|создан|удален|удалён)")) + QStringLiteral("|") +
            Word(QStringLiteral("изменения\\s+отменены")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return text.contains(refusal);
}

bool SaveSuccessTold(const QString& text) {
    // The look-behind rejects "не сохранено", which would otherwise count as success. The
    // look-ahead requires the word to end there, so "сохраненный" does not match.
    static const QRegularExpression success(
        Word(QStringLiteral("(?<!не\\s)(?:сохран[её]н[аоы]?|записан[аоы]?|успешно)(?!\\p{L})")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return text.contains(success);
}

bool SaveLaterPromised(const QString& text) {
    static const QRegularExpression later(Word(QStringLiteral("сохранятся\\s+сами")),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    return text.contains(later);
}

TActDialogService::TActDialogService() {
    // A filter on the application sees events before the widgets they are meant for, whichever
    // window they go to.
    qApp->installEventFilter(this);
}

TActDialogService::~TActDialogService() {
    // The application may already be gone when the service is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

void TActDialogService::NewAct() {
    ++act_;
    // Without this, a press still remembered from before could be met again and not be counted.
    lastStep_.clear();
}

void TActDialogService::Clear() {
    TTestDialogService::Clear();
    // Emptied together with the base's messages so that both lists stay in step. The act counter
    // goes on, so numbers are not used twice.
    messageActs_.clear();
}

int TActDialogService::ExecuteDialog(const TDialogRec& rec) {
    // Noted before the answer is given, so a message belongs to the act that led to it. Told in
    // act 3 and answered with "Да", the same message told again falls into act 4 and is no
    // repetition.
    messageActs_ << act_;
    const int result = TTestDialogService::ExecuteDialog(rec);
    // What follows "Повторить" or "Да" is what the user asked for anew: what it meets is told again.
    if (result == mrRetry || result == mrYes)
        NewAct();
    return result;
}

bool TActDialogService::eventFilter(QObject* watched, QEvent* event) {
    // The window system's events only (the ones QTest makes are of that kind), not those the program
    // sends itself.
    if (!event->spontaneous() || !watched->isWidgetType())
        return false;
    // A release ends the step: the next press is another, even of the same key at the same time stamp.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
        lastStep_.clear();
        return false;
    }
    QString step;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        // The global position is used because the local one differs from widget to widget, and one
        // press handed on to a parent has to give the same text.
        step = QStringLiteral("mouse %1 %2 %3,%4")
                   .arg(int(mouse->button()))
                   .arg(mouse->timestamp())
                   .arg(mouse->globalPosition().x())
                   .arg(mouse->globalPosition().y());
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        static const QList<int> modifiers{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr,
                                          Qt::Key_Meta};
        // A held key's repeats and a modifier alone are no acts, so Ctrl+S counts once, at the S.
        if (key->isAutoRepeat() || modifiers.contains(key->key()))
            return false;
        step =
            QStringLiteral("key %1 %2 %3").arg(key->key()).arg(int(key->modifiers())).arg(key->timestamp());
    } else {
        return false;
    }
    if (step != lastStep_) {
        ++act_;
        lastStep_ = step;
    }
    // As on every other path, the event is let through: the filter only watches.
    return false;
}

// Counts each text within its act. Texts a, b, a, a in acts 1, 1, 1, 2 give one line, "«a» ×2 in
// one act"; the last a stands alone in act 2.
QStringList ToldTwiceInOneAct(const QStringList& texts, const QList<int>& acts) {
    QStringList found;
    QMap<QPair<int, QString>, int> times;
    QList<QPair<int, QString>> order;
    for (int i = 0; i < texts.size() && i < acts.size(); ++i) {
        const QPair<int, QString> told{acts[i], texts[i]};
        // True only at the second telling, so a message is listed once however often it recurs,
        // and its final count is read after the loop.
        if (times[told]++ == 1)
            order << told;
    }
    for (const auto& told : order)
        found << QStringLiteral("«%1» ×%2 in one act").arg(told.second).arg(times[told]);
    return found;
}

} // namespace hostile
