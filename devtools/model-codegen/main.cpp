// model-codegen: writes the typed code classes of a business model (one header, several sources) from
// its model files. CMake runs it at build time; nothing it writes is checked in.
//
//   model-codegen --prefix BusinessClasses --out DIR --include Client/model/generated/BusinessClasses.h
//                 [--namespace ns] [--parts N] [--declarations DIR --declarations-include PREFIX]
//                 model.json...
//
// Per model class X (top-sorted): TX over the code class of X's base (the root over osys::Object) with
// one member-number constant per member, typed accessors, the routing of its code-derived members and
// the hand-written declaration fragment DIR/TX.h when there is one; TXList over the base's list.
// Files are rewritten only when their text changes, so an unchanged model rebuilds nothing.
#include "platform/objectsystem/core/CodeClasses.h"
#include "platform/objectsystem/model/ModelLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <cstdio>

using namespace osys;

namespace {

struct Options {
    QString prefix;
    QString outDir;
    QString include;
    QString nameSpace;
    int parts = 1;
    QString declarationsDir;
    QString declarationsInclude;
    QStringList files;
};

QString codeName(const ClassInfo* c) {
    return "T" + c->expressionName();
}

// The code class a class's code class derives from.
QString baseCodeName(const ClassInfo* c) {
    return c->base ? codeName(c->base) : QStringLiteral("osys::Object");
}

QString listName(const ClassInfo* c) {
    return codeName(c) + "List";
}

QString upperFirst(const QString& s) {
    return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1);
}

QString quoted(const QString& s) {
    QString out = "\"";
    for (QChar ch : s)
        out += (ch == '"' || ch == '\\') ? QString("\\") + ch : QString(ch);
    return out + "\"";
}

// What the getter returns (texts, blobs and times by reference, as Object's getters give them: valid
// until the member next changes), what the setter takes, and the Object calls behind them.
struct AttributeAccess {
    const char* type;
    const char* parameter;
    const char* getter;
    const char* setter;
};

AttributeAccess attributeAccess(AttributeType t) {
    switch (t) {
    case AttributeType::Boolean:
        return {"bool", "bool", "getBoolean", "setBoolean"};
    case AttributeType::Integer:
        return {"qint32", "qint32", "getInteger", "setInteger"};
    case AttributeType::Double:
        return {"double", "double", "getDouble", "setDouble"};
    case AttributeType::String:
        return {"const QString&", "const QString&", "getString", "setString"};
    case AttributeType::Blob:
        return {"const QByteArray&", "const QByteArray&", "getBlob", "setBlob"};
    case AttributeType::DateTime:
        return {"const QDateTime&", "const QDateTime&", "getDateTime", "setDateTime"};
    }
    return {"const QString&", "const QString&", "getString", "setString"};
}

// A code-derived member the generated class routes to its hand-written body.
bool routed(const MemberInfo* m) {
    return m->derivation.kind == DerivationKind::Code && !m->derivation.pending;
}

bool routedReverse(const MemberInfo* m) {
    return routed(m) && m->derivation.reverse;
}

class Generator {
public:
    Generator(const Model& model, const Options& o) : model_(model), o_(o) { readDeclarations(); }

    QString header() const;
    QString part(int number) const;

private:
    void readDeclarations();
    bool handWritten(const ClassInfo* c, const QString& name) const;
    QString classDeclaration(const ClassInfo* c) const;
    QString listDeclaration(const ClassInfo* c) const;
    QString accessorDefinitions(const ClassInfo* c) const;
    QString routing(const ClassInfo* c) const;
    QString installer() const;
    QString openNamespace() const {
        return o_.nameSpace.isEmpty() ? "" : "namespace " + o_.nameSpace + " {\n\n";
    }
    QString closeNamespace() const {
        return o_.nameSpace.isEmpty() ? "" : "} // namespace " + o_.nameSpace + "\n";
    }

    const Model& model_;
    const Options& o_;
    // Per class: the names its hand-written fragment declares as functions.
    QHash<const ClassInfo*, QSet<QString>> declared_;
};

void Generator::readDeclarations() {
    if (o_.declarationsDir.isEmpty())
        return;
    static const QRegularExpression function(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\("));
    for (const ClassInfo* c : model_.classes()) {
        QFile f(QDir(o_.declarationsDir).filePath(codeName(c) + ".h"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QSet<QString>& names = declared_[c];
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = function.globalMatch(text); it.hasNext();)
            names.insert(it.next().captured(1));
    }
}

// An accessor is left out when the class or one of its ancestors declares an operation of that name
// by hand: the operation keeps its name and the member is reached through its number.
bool Generator::handWritten(const ClassInfo* c, const QString& name) const {
    for (const ClassInfo* k = c; k; k = k->base)
        if (declared_.value(k).contains(name))
            return true;
    return false;
}

QString Generator::classDeclaration(const ClassInfo* c) const {
    const QString self = codeName(c);
    const QString base = baseCodeName(c);
    QString out;
    QTextStream s(&out);
    s << "class " << self << " : public " << base << " {\n";
    s << "public:\n";
    s << "    explicit " << self << "(const osys::ObjectInit& init) : " << base << "(init) {}\n";
    s << "    static constexpr const char* ClassName = " << quoted(c->name) << ";\n";
    if (c->firstOwnMember < c->memberCount())
        s << "\n    // Member numbers.\n";
    for (int i = c->firstOwnMember; i < c->memberCount(); ++i)
        s << "    static constexpr int M_" << c->member(i)->name << " = " << i << ";\n";
    bool first = true;
    for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
        const MemberInfo* m = c->member(i);
        const QString getter = "Get" + upperFirst(m->name);
        const QString setter = "Set" + upperFirst(m->name);
        if (first) {
            s << "\n    // Accessors.\n";
            first = false;
        }
        if (m->isAttribute()) {
            const AttributeAccess a = attributeAccess(m->type);
            if (!handWritten(c, getter))
                s << "    " << a.type << " " << getter << "() const;\n";
            if (m->isMutable() && !handWritten(c, setter))
                s << "    void " << setter << "(" << a.parameter << " value);\n";
        } else if (m->isMulti()) {
            if (!handWritten(c, getter))
                s << "    " << listName(m->target) << " " << getter << "() const;\n";
        } else {
            if (!handWritten(c, getter))
                s << "    " << codeName(m->target) << "* " << getter << "() const;\n";
            if (m->isMutable() && !handWritten(c, setter))
                s << "    void " << setter << "(" << codeName(m->target) << "* value);\n";
        }
    }
    bool derives = false, reverses = false;
    QString bodies;
    for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
        const MemberInfo* m = c->member(i);
        if (!routed(m))
            continue;
        derives = true;
        bodies += "    void Derive" + upperFirst(m->name) + "(osys::DeriveContext& ctx);\n";
        if (routedReverse(m)) {
            reverses = true;
            bodies += "    void ReverseDerive" + upperFirst(m->name) + "(const osys::Value& value);\n";
        }
    }
    if (derives) {
        s << "\nprotected:\n";
        s << "    // Code-derived members: the bodies are written by hand.\n" << bodies;
        s << "    bool deriveMember(int member, osys::DeriveContext& ctx) override;\n";
        if (reverses)
            s << "    bool reverseDeriveMember(int member, const osys::Value& value) override;\n";
    }
    if (!o_.declarationsDir.isEmpty() && QFile::exists(QDir(o_.declarationsDir).filePath(self + ".h"))) {
        s << "\npublic:\n    // Declared by hand.\n";
        s << "#include \"" << o_.declarationsInclude << "/" << self << ".h\"\n";
    }
    s << "};\n\n";
    return out;
}

QString Generator::listDeclaration(const ClassInfo* c) const {
    const QString self = codeName(c);
    const QString list = listName(c);
    const QString base = c->base ? listName(c->base) : QStringLiteral("osys::CodeList");
    QString out;
    QTextStream s(&out);
    s << "class " << list << " : public " << base << " {\n";
    s << "public:\n";
    s << "    using " << base << "::" << base.section("::", -1) << ";\n";
    s << "    void Add(" << self << "* o) { addObject(o); }\n";
    if (c->abstract)
        s << "    " << self << "* AddNew() = delete;\n";
    else
        s << "    " << self << "* AddNew() { return osys::itemAs<" << self << ">(newObject("
          << quoted(c->name) << "), " << quoted(self) << "); }\n";
    s << "    " << self << "* GetItem(int index) const { return osys::itemAs<" << self
      << ">(objectAt(index), " << quoted(self) << "); }\n";
    s << "    " << self << "* operator[](int index) const { return GetItem(index); }\n";
    s << "    void SetItem(int index, " << self << "* o) { setObject(index, o); }\n";
    s << "    void Insert(int index, " << self << "* o) { insertObject(index, o); }\n";
    s << "    osys::CodeListIterator<" << self << "> begin() const { return {items().begin(), "
      << quoted(self) << "}; }\n";
    s << "    osys::CodeListIterator<" << self << "> end() const { return {items().end(), " << quoted(self)
      << "}; }\n";
    s << "};\n\n";
    return out;
}

QString Generator::accessorDefinitions(const ClassInfo* c) const {
    const QString self = codeName(c);
    QString out;
    QTextStream s(&out);
    for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
        const MemberInfo* m = c->member(i);
        const QString getter = "Get" + upperFirst(m->name);
        const QString setter = "Set" + upperFirst(m->name);
        const QString no = "M_" + m->name;
        if (m->isAttribute()) {
            const AttributeAccess a = attributeAccess(m->type);
            if (!handWritten(c, getter))
                s << "inline " << a.type << " " << self << "::" << getter << "() const { return " << a.getter
                  << "(" << no << "); }\n";
            if (m->isMutable() && !handWritten(c, setter))
                s << "inline void " << self << "::" << setter << "(" << a.parameter << " value) { "
                  << a.setter << "(" << no << ", value); }\n";
        } else if (m->isMulti()) {
            if (!handWritten(c, getter))
                s << "inline " << listName(m->target) << " " << self << "::" << getter << "() const { return "
                  << listName(m->target) << "(const_cast<" << self << "*>(this), " << no << "); }\n";
        } else {
            const QString target = codeName(m->target);
            if (!handWritten(c, getter))
                s << "inline " << target << "* " << self << "::" << getter
                  << "() const { return osys::linkAs<" << target << ">(this, " << no << ", "
                  << quoted(m->name) << ", " << quoted(target) << "); }\n";
            if (m->isMutable() && !handWritten(c, setter))
                s << "inline void " << self << "::" << setter << "(" << target << "* value) { setLink(" << no
                  << ", value); }\n";
        }
    }
    return out;
}

QString Generator::header() const {
    QString out;
    QTextStream s(&out);
    s << "// Generated by model-codegen from the model \"" << model_.name() << "\". Do not edit.\n";
    s << "#pragma once\n\n";
    s << "#include \"platform/objectsystem/core/CodeClasses.h\"\n";
    s << "#include \"platform/objectsystem/core/CodeSupport.h\"\n";
    s << "#include \"platform/objectsystem/core/DeriveContext.h\"\n";
    s << "#include \"platform/objectsystem/core/ObjectSpace.h\"\n\n";
    s << "#include <QByteArray>\n#include <QDateTime>\n#include <QString>\n#include <QStringList>\n#include "
         "<memory>\n\n";
    if (!o_.declarationsDir.isEmpty() && QFile::exists(QDir(o_.declarationsDir).filePath("Includes.h")))
        s << "#include \"" << o_.declarationsInclude << "/Includes.h\"\n\n";
    s << openNamespace();
    for (const ClassInfo* c : model_.classes())
        s << "class " << codeName(c) << ";\nclass " << listName(c) << ";\n";
    s << "\n";
    for (const ClassInfo* c : model_.classes())
        s << classDeclaration(c);
    for (const ClassInfo* c : model_.classes())
        s << listDeclaration(c);
    for (const ClassInfo* c : model_.classes())
        s << accessorDefinitions(c);
    s << "\n// The code classes of all " << model_.classes().size()
      << " model classes with the members they read by "
      << "number and the model's checksum.\n";
    s << "std::shared_ptr<const osys::CodeClasses> " << o_.prefix << "CodeClasses();\n";
    s << "// Registers them with the object system under the model's name; Uninstall removes them.\n";
    s << "void Install" << o_.prefix << "();\n";
    s << "void Uninstall" << o_.prefix << "();\n";
    s << "// The code-derived members whose bodies the generated classes call, as \"Class.member\".\n";
    s << "const QStringList& " << o_.prefix << "RoutedMembers();\n\n";
    s << closeNamespace();
    return out;
}

QString Generator::routing(const ClassInfo* c) const {
    const QString self = codeName(c);
    const QString base = baseCodeName(c);
    QString out;
    QTextStream s(&out);
    QString derive, reverse;
    for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
        const MemberInfo* m = c->member(i);
        if (!routed(m))
            continue;
        derive += "    case M_" + m->name + ":\n        Derive" + upperFirst(m->name) +
                  "(ctx);\n        return true;\n";
        if (routedReverse(m))
            reverse += "    case M_" + m->name + ":\n        ReverseDerive" + upperFirst(m->name) +
                       "(value);\n        return true;\n";
    }
    if (!derive.isEmpty()) {
        // Own members first, then the base's.
        s << "bool " << self << "::deriveMember(int member, osys::DeriveContext& ctx) {\n";
        s << "    switch (member) {\n" << derive << "    }\n";
        s << "    return " << base << "::deriveMember(member, ctx);\n}\n\n";
    }
    if (!reverse.isEmpty()) {
        // The base first, then the class's own members.
        s << "bool " << self << "::reverseDeriveMember(int member, const osys::Value& value) {\n";
        s << "    if (" << base << "::reverseDeriveMember(member, value))\n        return true;\n";
        s << "    switch (member) {\n" << reverse << "    }\n    return false;\n}\n\n";
    }
    return out;
}

QString Generator::installer() const {
    QString out;
    QTextStream s(&out);
    s << "namespace {\n";
    s << "const osys::CodeMember codeMembers[] = {\n";
    int count = 0;
    for (const ClassInfo* c : model_.classes())
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i, ++count) {
            const MemberInfo* m = c->member(i);
            s << "    {" << quoted(c->name) << ", " << quoted(m->name) << ", " << i << ", "
              << quoted(CodeClasses::memberKindText(*m)) << "},\n";
        }
    if (count == 0)
        s << "    {nullptr, nullptr, -1, nullptr},\n";
    s << "};\n} // namespace\n\n";

    s << "std::shared_ptr<const osys::CodeClasses> " << o_.prefix << "CodeClasses() {\n";
    s << "    static const std::shared_ptr<const osys::CodeClasses> code = [] {\n";
    s << "        auto c = std::make_shared<osys::CodeClasses>(" << quoted(model_.name()) << ", "
      << quoted(model_.checksum()) << ");\n";
    for (const ClassInfo* c : model_.classes())
        s << "        c->add<" << codeName(c) << ">(" << quoted(c->expressionName()) << ");\n";
    s << "        c->addMembers(codeMembers, " << count << ");\n";
    s << "        return c;\n    }();\n    return code;\n}\n\n";
    s << "void Install" << o_.prefix << "() {\n    osys::CodeClasses::registerClasses(" << o_.prefix
      << "CodeClasses());\n}\n\n";
    s << "void Uninstall" << o_.prefix << "() {\n    osys::CodeClasses::unregisterClasses("
      << quoted(model_.name()) << ");\n}\n\n";
    s << "const QStringList& " << o_.prefix << "RoutedMembers() {\n";
    s << "    static const QStringList members{\n";
    for (const ClassInfo* c : model_.classes())
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i)
            if (routed(c->member(i)))
                s << "        QStringLiteral(" << quoted(c->name + "." + c->member(i)->name) << "),\n";
    s << "    };\n    return members;\n}\n\n";
    return out;
}

QString Generator::part(int number) const {
    QString out;
    QTextStream s(&out);
    s << "// Generated by model-codegen from the model \"" << model_.name() << "\". Do not edit.\n";
    s << "#include \"" << o_.include << "\"\n\n";
    s << openNamespace();
    if (number == 0)
        s << installer();
    for (const ClassInfo* c : model_.classes())
        if (c->index % o_.parts == number)
            s << routing(c);
    s << closeNamespace();
    return out;
}

bool writeIfChanged(const QString& path, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
        return true;
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

int usage(const char* why) {
    std::fprintf(
        stderr,
        "model-codegen: %s\nusage: model-codegen --prefix NAME --out DIR --include PATH [--namespace NS] "
        "[--parts N] [--declarations DIR --declarations-include PREFIX] model.json...\n",
        why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--prefix")
            o.prefix = next();
        else if (a == "--out")
            o.outDir = next();
        else if (a == "--include")
            o.include = next();
        else if (a == "--namespace")
            o.nameSpace = next();
        else if (a == "--parts")
            o.parts = next().toInt();
        else if (a == "--declarations")
            o.declarationsDir = next();
        else if (a == "--declarations-include")
            o.declarationsInclude = next();
        else if (a.startsWith("--"))
            return usage(qPrintable("unknown option " + a));
        else
            o.files << a;
    }
    if (o.prefix.isEmpty() || o.outDir.isEmpty() || o.include.isEmpty() || o.files.isEmpty())
        return usage("missing arguments");
    if (o.parts < 1 || o.parts > 64)
        return usage("--parts must be 1..64");

    std::shared_ptr<const Model> model;
    try {
        model = ModelLoader::loadFiles(o.files);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "model-codegen: %s\n", e.what());
        return 1;
    }
    const Generator g(*model, o);
    QDir().mkpath(o.outDir);
    const QDir out(o.outDir);
    bool ok = writeIfChanged(out.filePath(o.prefix + ".h"), g.header());
    for (int p = 0; p < o.parts; ++p)
        ok = writeIfChanged(out.filePath(QString("%1_%2.cpp").arg(o.prefix).arg(p + 1)), g.part(p)) && ok;
    if (!ok) {
        std::fprintf(stderr, "model-codegen: cannot write into %s\n", qPrintable(o.outDir));
        return 1;
    }
    return 0;
}
