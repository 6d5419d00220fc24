#pragma once

#include <QString>
#include <QTemporaryDir>

class QSqlDatabase;

namespace testsupport {

// A SQLite catalogue file at the current structure in a temporary folder, empty or with the seed's
// content, that an object space connects to through connectionString(); plain SQL changes it before
// the space connects and reads it back after.
class CatalogueFile {
public:
    enum Content { Empty, Seeded };
    explicit CatalogueFile(Content content = Empty);

    QString connectionString() const;
    const QString& path() const { return path_; }
    // Runs the statement on the file; a failure fails the calling test.
    void exec(const QString& sql);
    // Refuses the session's write probe, as a database the user may only read does: a session
    // connecting afterwards opens read-only.
    void refuseWrites();
    // The first column of the first row, empty without a row.
    QString value(const QString& sql);

private:
    template <class F> void run(F&& body);

    QTemporaryDir dir_;
    QString path_;
};

} // namespace testsupport
