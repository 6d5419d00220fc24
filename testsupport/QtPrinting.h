#pragma once

#include <QString>
#include <ostream>

// How GoogleTest shows Qt strings in a failed expectation: the text in quotes, not the bytes of the
// object. One definition for every test: the programs of a test group share an executable.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
