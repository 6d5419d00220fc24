#pragma once

#include <QString>
#include <QStringView>

namespace platform {

// Secrets in free text (log and trace lines, connection strings, driver messages): the value of every
// "key=value" item whose key ends with "password", "passwd" or "pwd" (letter case ignored, blanks
// around "=" allowed) becomes "***". A quoted value ('...' or "...", a doubled quote standing for
// itself) is masked up to its closing quote, or to the end of the text when it has none; an unquoted
// value up to the next of the text's field separators or the end of its line, blanks before that kept.
// An empty value stays empty. One pass over the text, so it may run on every line written.
QString maskSecrets(QStringView text, QStringView separators = u";");

} // namespace platform
