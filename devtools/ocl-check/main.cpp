// Checks OCL expressions, one per line (CR inside a line is a blank of the expression), and prints
// for each line either "ok" or "error at N: message", N being the 1-based position in that line.
// Reads the files given as arguments, or standard input when there are none or for "-".
// Exit status: 0 when every line parses, 1 when one does not, 2 when an input cannot be read.

#include "platform/objectsystem/ocl/Parser.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <vector>

namespace {

bool readInput(const char* name, QByteArray& data) {
    QFile f;
    bool ok;
    if (qstrcmp(name, "-") == 0) {
        ok = f.open(stdin, QIODevice::ReadOnly);
    } else {
        f.setFileName(QString::fromLocal8Bit(name));
        ok = f.open(QIODevice::ReadOnly);
    }
    if (!ok) {
        std::fprintf(stderr, "ocl-check: cannot read %s: %s\n", name, f.errorString().toUtf8().constData());
        return false;
    }
    data = f.readAll();
    return true;
}

// Returns false when a line does not parse.
bool checkLines(const QByteArray& data) {
    bool allOk = true;
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines) {
        try {
            osys::ocl::parse(QString::fromUtf8(line));
            std::fputs("ok\n", stdout);
        } catch (const osys::ocl::ParseError& e) {
            allOk = false;
            std::printf("error at %lld: %s\n", static_cast<long long>(e.position() + 1),
                        e.message().toUtf8().constData());
        }
    }
    return allOk;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (qstrcmp(argv[1], "-h") == 0 || qstrcmp(argv[1], "--help") == 0)) {
        std::puts("usage: ocl-check [FILE|-]...\n"
                  "Parses the OCL expression on each line and prints \"ok\" or the error with its position.");
        return 0;
    }
    std::vector<const char*> inputs(argv + 1, argv + argc);
    if (inputs.empty())
        inputs.push_back("-");
    int status = 0;
    for (const char* input : inputs) {
        QByteArray data;
        if (!readInput(input, data))
            status = 2;
        else if (!checkLines(data) && status == 0)
            status = 1;
    }
    std::fflush(stdout);
    return status;
}
