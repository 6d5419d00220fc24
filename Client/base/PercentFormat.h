#pragma once

#include <QString>
#include <QStringList>

// Fills a message of the "%s" form: each "%s" takes the next argument as it stands (an argument is
// never read as a format); a "%s" left without argument stays as written; "%%" is a percent sign;
// anything else is copied.
QString FillPercentS(const QString& format, const QStringList& args);
