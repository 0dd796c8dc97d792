#include "data_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "run_settings.h"

#ifndef VELKOR_INSTALLED_DATA_FROM_BIN
#define VELKOR_INSTALLED_DATA_FROM_BIN "../share/velkor"
#endif

namespace {

QString qt_path(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

std::string local_path(const QString& path) { return path.toLocal8Bit().toStdString(); }

} // namespace

std::vector<DataPlace> data_places(const std::string& optionDirectory, const std::string& environmentDirectory,
                                   const std::string& executableDirectory)
{
    std::vector<DataPlace> places;
    if (!optionDirectory.empty())
        places.push_back({"-data", optionDirectory});
    if (!environmentDirectory.empty())
        places.push_back({"VELKOR_DATA", environmentDirectory});
    places.push_back({"working directory", "."});
    if (!executableDirectory.empty()) {
        places.push_back({"directory of the program", executableDirectory});
        // The installed layout: <prefix>/bin/velkor and <prefix>/share/velkor, so an
        // installation into any prefix finds its own data.
        const QString installed = QDir::cleanPath(qt_path(executableDirectory) + "/" + VELKOR_INSTALLED_DATA_FROM_BIN);
        places.push_back({"installed data", local_path(installed)});
    }
    return places;
}

bool holds_data(const std::string& directory)
{
    const QDir root(qt_path(directory));
    for (const char* folder : {"Filterbank", "Densitymaps", "noise_blob"})
        if (!QFileInfo(root.filePath(folder)).isDir())
            return false;
    return true;
}

DataSearch search_data(const std::vector<DataPlace>& places)
{
    DataSearch search;
    for (const DataPlace& place : places) {
        search.tried.push_back(place);
        if (holds_data(place.directory)) {
            search.found = true;
            search.place = place;
            break;
        }
    }
    return search;
}

void use_data_directory(const std::string& directory)
{
    RunSettingsBlock& s = RunSettings;
    if (directory.empty() || directory == ".") {
        s.filterBankDir = "./Filterbank";
        s.densityMapDir = "./Densitymaps";
        s.noiseBlobDir = "noise_blob";
        return;
    }
    const std::string root = directory.back() == '/' ? directory : directory + "/";
    s.filterBankDir = root + "Filterbank";
    s.densityMapDir = root + "Densitymaps";
    s.noiseBlobDir = root + "noise_blob";
}

DataSearch locate_data(const std::string& optionDirectory)
{
    const std::string environment = qEnvironmentVariable("VELKOR_DATA").toLocal8Bit().toStdString();
    const std::string executable = QCoreApplication::instance() ? local_path(QCoreApplication::applicationDirPath()) : "";
    DataSearch search = search_data(data_places(optionDirectory, environment, executable));
    if (search.found)
        use_data_directory(search.place.directory);
    return search;
}

std::string data_not_found_text(const DataSearch& search)
{
    std::string text = "Error: Not able to find the data (Filterbank, Densitymaps, noise_blob). Places tried:\n";
    for (const DataPlace& place : search.tried)
        text += "   " + local_path(QDir(qt_path(place.directory)).absolutePath()) + " (" + place.name + ")\n";
    return text;
}
