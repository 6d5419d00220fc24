#include "Client/core/settings/TransientSettings.h"

#include "Client/base/FileErrors.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/XMLElement.h"
#include "Client/model/BusinessClasses.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

const QString kRoot = QStringLiteral("settings");
const QString kUsersFile = QStringLiteral("users.ini");
const QString kFilesSection = QStringLiteral("files");

// Written to a temporary file of the folder and renamed over the old one, readable by the user only.
// The write is buffered: a full disk shows only when the buffer goes out, and commit() would rename the
// short temporary file over the user's settings all the same, so the flush is checked first.
void writePrivateFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    file.write(bytes) == bytes.size() && file.flush() && file.commit();
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("Файл «%1» не записан: %2").arg(path, FileFailureReason(file)).toStdString());
}

// "users.ini" as its lines; the pairs of the section "files" are found by identifier ignoring case,
// as INI keys are.
struct UsersIni {
    QStringList lines;

    static QString sectionOf(const QString& line) {
        const QString t = line.trimmed();
        return t.startsWith('[') && t.endsWith(']') ? t.mid(1, t.size() - 2).trimmed() : QString();
    }

    // Calls f(index, key, value) for every pair of the section "files".
    template <class F> void forEachPair(F f) const {
        bool inFiles = false;
        for (int i = 0; i < lines.size(); ++i) {
            const QString section = sectionOf(lines[i]);
            if (!section.isEmpty()) {
                inFiles = section.compare(kFilesSection, Qt::CaseInsensitive) == 0;
                continue;
            }
            const int eq = lines[i].indexOf('=');
            if (inFiles && eq > 0 && !lines[i].trimmed().startsWith(';'))
                f(i, lines[i].left(eq).trimmed(), lines[i].mid(eq + 1).trimmed());
        }
    }

    void append(const QString& key, int value) {
        int at = -1;
        bool inFiles = false;
        for (int i = 0; i < lines.size(); ++i) {
            const QString section = sectionOf(lines[i]);
            if (!section.isEmpty())
                inFiles = section.compare(kFilesSection, Qt::CaseInsensitive) == 0;
            if (inFiles && !lines[i].trimmed().isEmpty())
                at = i + 1;
        }
        const QString pair = key + '=' + QString::number(value);
        if (at < 0) {
            lines << QStringLiteral("[%1]").arg(kFilesSection) << pair;
        } else {
            lines.insert(at, pair);
        }
    }
};

} // namespace

QString DefaultTransientFolder() {
    QString path;
    GetSharedDataFolder(QStringLiteral("Vornik\\VevedozezOzerUruzezev"), path);
    return path;
}

// ---- stores ----

void TCustomTransientStorage::Report(const QString& text) const {
    if (report)
        report(text);
    else
        Trace(text);
}

void TCustomTransientStorage::Trace(const QString& text) const {
    if (tracer)
        tracer->Trace(text);
    else
        qWarning().noquote() << text;
}

TFolderTransientStorage::TFolderTransientStorage(const QString& folder) : folder_(folder) {
    if (!folder_.endsWith('/') && !folder_.endsWith('\\'))
        folder_ += '/';
    QDir().mkpath(folder_);
    // Another user must neither read the passwords and commands nor plant his own.
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString TFolderTransientStorage::GetUserFileName(const QString& userId) {
    const QString iniPath = folder_ + kUsersFile;
    UsersIni ini;
    QFile file(iniPath);
    if (file.exists()) {
        if (file.size() > MaxFileSize || !file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Файл «%1» не прочитан.").arg(iniPath).toStdString());
        ini.lines = QString::fromUtf8(file.readAll()).split('\n');
        for (QString& line : ini.lines)
            if (line.endsWith('\r'))
                line.chop(1);
        while (!ini.lines.isEmpty() && ini.lines.last().isEmpty())
            ini.lines.removeLast();
    }
    bool found = false;
    int number = 0;
    ini.forEachPair([&](int, const QString& key, const QString& value) {
        if (!found && key.compare(userId, Qt::CaseInsensitive) == 0) {
            found = true;
            number = value.toInt(); // 0 when it is no number
        }
    });
    if (!found) {
        int largest = -1;
        QSet<int> used;
        ini.forEachPair([&](int index, const QString& key, const QString& value) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok) {
                Trace(QStringLiteral("users.ini, строка %1: номер «%2» пользователя «%3» пропущен")
                          .arg(index + 1)
                          .arg(value, key));
                return;
            }
            largest = qMax(largest, n);
            used.insert(n);
        });
        // The file is the user's to edit: after the largest number there may be no next one, so the
        // smallest free one is taken.
        if (largest < std::numeric_limits<int>::max()) {
            number = largest + 1;
        } else {
            number = 0;
            while (used.contains(number))
                ++number;
        }
        ini.append(userId, number);
        writePrivateFile(iniPath, (ini.lines.join('\n') + '\n').toUtf8());
    }
    return folder_ + QString::number(number) + QStringLiteral(".xml");
}

QString TFolderTransientStorage::Read(const QString& userId) {
    const QString path = GetUserFileName(userId);
    QFile file(path);
    if (!file.exists())
        return {};
    QString problem;
    QByteArray bytes;
    if (file.size() > MaxFileSize)
        problem = QStringLiteral("файл больше %1 байт").arg(MaxFileSize);
    else if (!file.open(QIODevice::ReadOnly))
        problem = FileFailureReason(file);
    else
        bytes = file.readAll();
    file.close();
    if (problem.isEmpty()) {
        try {
            const TXMLElement doc = TXMLElement::CreateFromXML(QString::fromUtf8(bytes));
            if (doc.Node())
                return XMLDocumentText(doc.Document());
            problem = QStringLiteral("нет корневого элемента");
        } catch (const EXMLError& e) {
            problem = QString::fromUtf8(e.what());
        }
    }
    // Kept aside rather than overwritten by the next save, so the user's settings can be recovered.
    const QString bad = path + QStringLiteral(".bad");
    QFile::remove(bad);
    const bool kept = QFile::rename(path, bad);
    Report(kept ? QStringLiteral("Файл настроек «%1» не прочитан (%2) и сохранен как «%3». Настройки "
                                 "пользователя взяты по умолчанию.")
                      .arg(path, problem, bad)
                : QStringLiteral("Файл настроек «%1» не прочитан (%2). Настройки пользователя взяты по "
                                 "умолчанию.")
                      .arg(path, problem));
    return {};
}

QByteArray TFolderTransientStorage::FileBytes(const QString& xml) {
    const TXMLElement doc = TXMLElement::CreateFromXML(xml);
    return XMLDocumentText(doc.Document()).toUtf8();
}

void TFolderTransientStorage::Write(const QString& userId, const QString& xml) {
    writePrivateFile(GetUserFileName(userId), FileBytes(xml));
}

void TFolderTransientStorage::KeepBackup(const QString& userId, const QString& xml) {
    const QString path = GetUserFileName(userId);
    const QString backup = path + QStringLiteral(".bak");
    if (!QFileInfo::exists(path) || QFileInfo::exists(backup))
        return;
    QFile source(path);
    if (source.size() > MaxFileSize || !source.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Не удается прочитать файл настроек «%1»").arg(path).toStdString());
    const QByteArray present = source.readAll();
    // A file that already holds the text (a run that wrote it and was cut off) is no earlier file.
    if (present == FileBytes(xml))
        return;
    writePrivateFile(backup, present);
}

// ---- sections ----

TUserConfig* TCustomTransientSettings::GetUserConfig() const {
    return manager_.UserConfig();
}

void TCustomTransientSettings::WriteBool(xmlNodePtr element, const QString& name, bool value) {
    SetXMLAttribute(element, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TCustomTransientSettings::ReadBool(xmlNodePtr element, const QString& name) {
    return GetXMLAttribute(element, name) == QLatin1String("1");
}

void TRootSettings::Save(xmlNodePtr element) {
    SetXMLAttribute(element, QStringLiteral("sortProperties"), GetUserConfig()->GetSortProperties());
    WriteBool(element, QStringLiteral("abilityChecked"), GetUserConfig()->GetAbilityChecked());
}

void TRootSettings::Load(xmlNodePtr element) {
    const QString sort = GetXMLAttribute(element, QStringLiteral("sortProperties"));
    GetUserConfig()->SetSortProperties(sort.isEmpty() ? QStringLiteral("AIOD+") : sort);
    GetUserConfig()->SetAbilityChecked(ReadBool(element, QStringLiteral("abilityChecked")));
}

void TRootSettings::SetDefaults(TUserConfig* config) {
    config->SetSortProperties(QStringLiteral("AIOD+"));
}

std::vector<TTransientSettingsClass>& TransientSettingsClasses() {
    static std::vector<TTransientSettingsClass> classes = [] {
        std::vector<TTransientSettingsClass> list;
        list.push_back([](TTransientManager& m) { return std::make_unique<TRootSettings>(m); });
        return list;
    }();
    return classes;
}

void RegisterTransientSettings(TTransientSettingsClass create) {
    TransientSettingsClasses().push_back(std::move(create));
}

// ---- manager ----

TTransientManager::TTransientManager(std::unique_ptr<TCustomTransientStorage> storage)
    : storage_(std::move(storage)) {
    RegisterSettingsSections();
    storage_->report = [this](const QString& text) { Report(text); };
}

TTransientManager::~TTransientManager() = default;

void TTransientManager::SetReporter(std::function<void(const QString&)> reporter) {
    reporter_ = std::move(reporter);
}

void TTransientManager::Report(const QString& text) const {
    if (reporter_)
        reporter_(text);
    else
        Trace(text);
}

void TTransientManager::SetTracer(std::shared_ptr<ICustomTracer> tracer) {
    tracer_ = tracer;
    storage_->tracer = std::move(tracer);
}

void TTransientManager::Trace(const QString& text) const {
    if (tracer_)
        tracer_->Trace(text);
    else
        qWarning().noquote() << text;
}

TUserConfig* TTransientManager::CreateUserConfig(osys::ObjectSpace& system,
                                                 osys::persist::Persistence* persistence,
                                                 osys::ExternalStorage* external, bool readOnly,
                                                 const QString& userId) {
    auto* config = static_cast<TUserConfig*>(system.create(QString::fromUtf8(TUserConfig::ClassName)));
    config->SetId(userId);
    config->SetIsReadOnly(readOnly);
    SetPersistence(persistence, external);
    LoadUserSettings(config);
    return config;
}

namespace {
// The element of the section among the root's children; null when there is none.
xmlNodePtr SectionElement(xmlNodePtr root, const QString& name) {
    for (xmlNodePtr n = root ? root->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && QString::fromUtf8(reinterpret_cast<const char*>(n->name)) == name)
            return n;
    return nullptr;
}
} // namespace

void TTransientManager::LoadUserSettings(TUserConfig* config) {
    config_ = config;
    if (!config)
        return;
    QString text;
    try {
        text = storage_->Read(config->GetId());
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    }
    TXMLElement doc;
    try {
        doc = TXMLElement::CreateFromXML(text.isEmpty() ? XMLHeaderText(kRoot) : text);
    } catch (const EXMLError&) {
        return;
    }
    const xmlNodePtr root = doc.Node();
    if (!root || QString::fromUtf8(reinterpret_cast<const char*>(root->name)) != kRoot)
        return;
    for (const TTransientSettingsClass& create : TransientSettingsClasses()) {
        std::unique_ptr<TCustomTransientSettings> section = create(*this);
        const QString name = section->GetSectionName();
        xmlNodePtr element = SectionElement(root, name);
        // A section the catalogue did not let be read is no section at its defaults: its defaults
        // would be written over the user's settings at the next save. The read's error goes up.
        try {
            if (element) {
                try {
                    section->Load(element);
                } catch (const std::exception& e) {
                    if (IsReadFailure(e))
                        throw;
                    Trace(QStringLiteral("Раздел настроек «%1» не прочитан: %2")
                              .arg(name, QString::fromUtf8(e.what())));
                    section->SetDefaults(config);
                }
            } else {
                section->SetDefaults(config);
            }
        } catch (const std::exception& e) {
            if (IsReadFailure(e))
                throw;
            Trace(QStringLiteral("Раздел настроек «%1»: %2").arg(name, QString::fromUtf8(e.what())));
        }
        if (!section->ErrorText.isEmpty())
            Report(section->ErrorText);
    }
}

void TTransientManager::SaveUserSettings(TUserConfig* config) {
    config_ = config;
    if (!config)
        return;
    TXMLElement doc = TXMLElement::CreateFromXML(XMLHeaderText(kRoot));
    SetXMLAttribute(doc.Node(), QStringLiteral("user"), config->GetId());
    // The file as it stands, read only when a section cannot be written now or keeps part of it.
    stored_.reset();
    const auto forget = qScopeGuard([this] { stored_.reset(); });
    // The first section not written: told once the others are.
    std::exception_ptr unwritten;
    for (const TTransientSettingsClass& create : TransientSettingsClasses()) {
        std::unique_ptr<TCustomTransientSettings> section = create(*this);
        const QString name = section->GetSectionName();
        xmlNodePtr element = nullptr;
        GetOrAddXMLElement(doc.Node(), name, element);
        try {
            section->Save(element);
        } catch (const std::exception& e) {
            // A section that reads the catalogue (another program holding the file, the connection
            // lost) keeps what the file holds for it; the other sections are written all the same.
            Trace(QStringLiteral("Раздел настроек «%1» не записан, остается прежним: %2")
                      .arg(name, QString::fromUtf8(e.what())));
            if (!unwritten)
                unwritten = std::current_exception();
            // A file that cannot be read keeps nothing to put back: nothing is written over it.
            xmlNodePtr before = StoredSection(name);
            xmlNodePtr kept = before ? xmlDocCopyNode(before, doc.Document(), 1)
                                     : xmlNewDocNode(doc.Document(), nullptr, element->name, nullptr);
            if (kept) {
                xmlReplaceNode(element, kept);
                xmlFreeNode(element);
            }
        }
    }
    storage_->Write(config->GetId(), XMLDocumentText(doc.Document()));
    if (unwritten)
        std::rethrow_exception(unwritten);
}

xmlNodePtr TTransientManager::StoredSection(const QString& name) {
    if (!stored_ && config_) {
        const QString text = storage_->Read(config_->GetId());
        stored_.emplace();
        try {
            if (!text.isEmpty())
                *stored_ = TXMLElement::CreateFromXML(text);
        } catch (const EXMLError&) {
            // A file that is no XML holds no section worth keeping.
        }
    }
    return stored_ ? SectionElement(stored_->Node(), name) : nullptr;
}

osys::Object* TTransientManager::CreateTransientElement(const char* className) {
    if (!config_)
        throw std::logic_error("no user configuration");
    osys::Object* object = config_->space().create(QString::fromUtf8(className));
    static_cast<TTransientElement*>(object)->SetConfig(config_);
    return object;
}
