#pragma once

#include "Client/base/XMLElement.h"

#include <QByteArray>

// The program's reports are XML documents turned into pages by XSL stylesheets. The stylesheet may
// come from a file beside the program, so the transform runs with every outside access refused: it
// writes no file, creates no folder, reads no file or document other than the stylesheet (no
// xsl:import, xsl:include or document()), and touches no network.

// Upper bound on the size of a stylesheet or a data document the reports read from a file.
constexpr qint64 MaxReportInputBytes = 8 * 1024 * 1024;

// The stylesheet document applied to the data document; the bytes of the result in the output
// encoding of the stylesheet. Raises EXMLError with the user's message when the stylesheet cannot be
// compiled or the transform fails (an outside access included). The documents are not changed.
QByteArray TransformXML(const xmlDoc* data, const xmlDoc* stylesheet);
