// Where the measurement manager takes the units XML from: a provider the program installs. The
// program's provider reads an XML file; tests install their own over fixture files.
#pragma once

#include <QString>
#include <memory>

class IUnitsProvider {
public:
    virtual ~IUnitsProvider() = default;
    // The units XML; raises std::runtime_error when it cannot be had.
    virtual QString UnitsXML() = 0;
};

// Reads the units XML from a file: the machine setting "UnitsFile" under UnitsFileSettingsKey, or
// "units.xml" in the program's data folder (the folder "data" beside the program) when it is not set.
// Files over 16 MiB are refused.
class TFileUnitsProvider : public IUnitsProvider {
public:
    static const QString UnitsFileSettingsKey;
    static QString UnitsFilePath();
    explicit TFileUnitsProvider(QString path = UnitsFilePath());
    QString UnitsXML() override;

private:
    QString path_;
};

// The provider a new measurement manager asks (a TFileUnitsProvider unless one was installed);
// installing none brings the file provider back.
std::shared_ptr<IUnitsProvider> UnitsProvider();
void SetUnitsProvider(std::shared_ptr<IUnitsProvider> provider);
