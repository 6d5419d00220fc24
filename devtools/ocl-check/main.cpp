// Checks OCL expressions, one per line (CR inside a line is a blank of the expression), and prints
// for each line either "ok" or "error at N: message", N being the 1-based position in that line.
// With --model the expressions are also bound against the model: names must exist and types fit.
// Reads the files given as arguments, or standard input when there are none or for "-".
// Exit status: 0 when every line passes, 1 when one does not, 2 on bad usage or unreadable input.

#include "platform/objectsystem/model/ModelLoader.h"
#include "platform/objectsystem/ocl/Binder.h"
#include "platform/objectsystem/ocl/Parser.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <vector>

namespace {

const char* const usage =
    "usage: ocl-check [--model FILE]... [--context CLASS] [--var NAME=TYPE]... [FILE|-]...\n"
    "Parses the OCL expression on each line and prints \"ok\" or the error with its position.\n"
    "  --model FILE      also bind against the model (several files of one model merge)\n"
    "  --context CLASS   the class of the expressions' context (self); without it there is none\n"
    "  --var NAME=TYPE   a variable the expressions may read; TYPE is Boolean, Integer, Double,\n"
    "                    String, Blob, DateTime, a class, or Sequence(...)/Set(...) of one of these";

// The inputs are the argv pointers themselves, valid as long as main runs; readInput decodes them
// and quotes them unchanged in its messages.
struct Options {
    QStringList modelFiles;
    QString context;
    QList<QPair<QString, QString>> variables;
    std::vector<const char*> inputs;
};

// self is built from a class pointer that the model hands out, so the model is held here for as
// long as lines are checked. A null model means that lines are only parsed.
struct Binding {
    std::shared_ptr<const osys::Model> model;
    osys::ocl::Type self;
    osys::ocl::Variables variables;
};

// Reads the whole input before a line is checked, so with a pipe nothing is printed until the
// writer closes it. On failure data is left as it was.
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

// Returns false when a line does not pass.
bool checkLines(const QByteArray& data, const Binding* binding) {
    bool allOk = true;
    QList<QByteArray> lines = data.split('\n');
    // A final newline ends the last line and does not start another: "a\nb\n" splits into three
    // parts and the empty third is dropped. An empty line in the middle stays and is parsed like
    // the others. Empty input leaves no lines and passes.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines) {
        // The handler sits inside the loop, so a bad line does not stop the ones after it and the
        // results keep the order of the input lines.
        try {
            auto e = osys::ocl::parse(QString::fromUtf8(line));
            // The bound result is dropped: only whether binding throws matters here.
            if (binding)
                osys::ocl::bindExpression(std::move(e), *binding->model, binding->self, &binding->variables);
            std::fputs("ok\n", stdout);
        } catch (const osys::ocl::Error& e) {
            allOk = false;
            // The error counts from 0, so position 4 is printed as 5.
            std::printf("error at %lld: %s\n", static_cast<long long>(e.position() + 1),
                        e.message().toUtf8().constData());
        }
    }
    return allOk;
}

// Options and inputs may be mixed in any order. A value is taken as it comes, so "--context --var"
// makes "--var" the class name.
bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const bool takesValue =
            a == QLatin1String("--model") || a == QLatin1String("--context") || a == QLatin1String("--var");
        // Tested before the branches below, which step i forward without looking: for the last
        // argument i + 1 equals argc and there is no value to take.
        if (takesValue && i + 1 >= argc) {
            std::fprintf(stderr, "ocl-check: %s needs a value\n", argv[i]);
            return false;
        }
        if (a == QLatin1String("--model")) {
            o.modelFiles << QString::fromLocal8Bit(argv[++i]);
        } else if (a == QLatin1String("--context")) {
            o.context = QString::fromLocal8Bit(argv[++i]);
        } else if (a == QLatin1String("--var")) {
            const QString v = QString::fromLocal8Bit(argv[++i]);
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            // indexOf gives -1 without an equals sign and 0 for an empty name; both are refused.
            // "x=Set(Integer)" has it at 1 and gives the name x and the type Set(Integer).
            if (eq <= 0) {
                std::fprintf(stderr, "ocl-check: --var wants NAME=TYPE, not %s\n", argv[i]);
                return false;
            }
            // Two dashes are needed to count as an option, so a lone "-" falls through to the
            // inputs, where it means standard input.
            o.variables.append({v.left(eq), v.mid(eq + 1)});
        } else if (a.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "ocl-check: unknown option %s\n%s\n", argv[i], usage);
            return false;
        } else {
            o.inputs.push_back(argv[i]);
        }
    }
    // Both are resolved against the model's classes. Without one they would have no effect, so
    // they are refused and not ignored.
    if (o.modelFiles.isEmpty() && (!o.context.isEmpty() || !o.variables.isEmpty())) {
        std::fprintf(stderr, "ocl-check: --context and --var need --model\n");
        return false;
    }
    return true;
}

// Needs at least one model file in the options. False comes after a message is printed, and b may
// then be half filled.
bool prepareBinding(const Options& o, Binding& b) {
    try {
        b.model = osys::ModelLoader::loadFiles(o.modelFiles);
    } catch (const osys::ModelError& e) {
        std::fprintf(stderr, "ocl-check: %s\n", e.message().toUtf8().constData());
        return false;
    }
    if (!o.context.isEmpty()) {
        const osys::ClassInfo* cls = b.model->findClass(o.context);
        if (!cls) {
            std::fprintf(stderr, "ocl-check: the model has no class %s\n", o.context.toUtf8().constData());
            return false;
        }
        b.self = osys::ocl::Type::object(cls);
    }
    for (const auto& [name, typeName] : o.variables) {
        const auto type = osys::ocl::typeFromName(*b.model, typeName);
        if (!type) {
            std::fprintf(stderr, "ocl-check: unknown type %s of variable %s\n", typeName.toUtf8().constData(),
                         name.toUtf8().constData());
            return false;
        }
        // The variable gets an empty value: binding needs its type, and no expression is evaluated
        // in this program.
        b.variables.set(name, osys::Value(), *type);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the first argument; further on, --help is an unknown option and
    // -h a file name.
    if (argc > 1 && (qstrcmp(argv[1], "-h") == 0 || qstrcmp(argv[1], "--help") == 0)) {
        std::puts(usage);
        return 0;
    }
    Options options;
    if (!parseOptions(argc, argv, options))
        return 2;
    Binding binding;
    if (!options.modelFiles.isEmpty() && !prepareBinding(options, binding))
        return 2;
    if (options.inputs.empty())
        options.inputs.push_back("-");
    // The worst result wins and later inputs are still checked: a bad line, an unreadable file and
    // another bad line give 1, 2 and 2, as 1 is set only over 0.
    int status = 0;
    for (const char* input : options.inputs) {
        QByteArray data;
        if (!readInput(input, data))
            status = 2;
        else if (!checkLines(data, binding.model ? &binding : nullptr) && status == 0)
            status = 1;
    }
    std::fflush(stdout);
    return status;
}
